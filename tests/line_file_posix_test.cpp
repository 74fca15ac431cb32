// The line files' cases that only POSIX has: its errno table, the
// permission bits of a read-only file and of a replaced one, and symbolic
// links, kept and never followed at the new file's name; the owner and
// group of a replaced file.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "frame.h"
#include "line_file.h"
#include "program_run.h"
#include "replacement.h"

namespace {

// Runs the channel operations in a temporary directory and checks the bytes, permission bits and
// links they leave on disk. A test lays out its files, opens one by name, writes a line and calls
// close_all before reading anything back. TearDown resets the runtime while the fake platform and
// the directory still exist, since the members are destroyed only after it.
struct line_file_posix_test : testing::Test {
    temp_directory dir;
    fake_platform fake;
    scoped_platform use{fake};
    void TearDown() override { reset_runtime(); }
};

TEST_F(line_file_posix_test, a_read_only_file_is_refused_for_output_and_append_and_kept)
{
    write_bytes("RO.TXT", "keep\r\n");
    chmod("RO.TXT", 0444);
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write a read-only file";
    // POSIX rename asks for write permission on the directory, not on the file it replaces, so the
    // refusal has to come from the file's own bits.
    EXPECT_EQ(run_stopping([] { open_file("RO.TXT", 1, file_mode::output); }), 75);
    EXPECT_EQ(run_stopping([] { open_file("RO.TXT", 1, file_mode::append); }), 75);
    EXPECT_EQ(read_bytes("RO.TXT"), "keep\r\n");
}

// The POSIX side's one table: what each errno that the calls give becomes.
TEST(posix_failures, errno_values_become_their_kinds)
{
    // EAGAIN and EWOULDBLOCK may be one number, as on Linux; a list of pairs allows that, but both
    // rows must then name the same kind.
    const std::pair<int, failure> rows[] = {
        {0, failure::none},
        {ENOENT, failure::not_found},
        {ENOTDIR, failure::path_not_found},
        {EEXIST, failure::already_exists},
        {EACCES, failure::access_denied},
        {EPERM, failure::access_denied},
        {EISDIR, failure::access_denied},
        {EBUSY, failure::sharing_violation},
        {ETXTBSY, failure::sharing_violation},
        {EAGAIN, failure::sharing_violation},
        {EWOULDBLOCK, failure::sharing_violation},
        {EROFS, failure::read_only},
        {ENOSPC, failure::disk_full},
        {EDQUOT, failure::quota},
        {EFBIG, failure::file_too_large},
        {EMFILE, failure::too_many_open_files},
        {ENFILE, failure::too_many_open_files},
        {EIO, failure::io_error},
        {ENOMEM, failure::out_of_memory},
        {ENOLCK, failure::not_supported},
        {ENOTSUP, failure::not_supported},
        {EINVAL, failure::other},
        {ESPIPE, failure::other},
    };
    for (const auto& [error, kind] : rows)
        EXPECT_EQ(failure_name(failure_from_errno(error)), failure_name(kind)) << std::strerror(error);
}

TEST_F(line_file_posix_test, a_symbolic_link_and_the_permission_bits_survive)
{
    write_bytes("REAL.DAT", "old\r\n");
    // A file created with 0666 under a umask of 022 would end up as 0644, so finding 0640
    // afterwards shows that the old bits were carried over.
    chmod("REAL.DAT", 0640);
    std::filesystem::create_symlink("REAL.DAT", "LINK.DAT");
    open_file("LINK.DAT", 1, file_mode::append);
    write_line(1, "new");
    close_all();
    // is_symlink examines the link itself; renaming a new file over LINK.DAT would have left a
    // regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink("LINK.DAT"));
    EXPECT_EQ(read_bytes("REAL.DAT"), "old\r\nnew\r\n");
    struct stat st;
    stat("REAL.DAT", &st);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(line_file_posix_test, a_link_planted_at_the_new_files_name_is_not_followed)
{
    write_bytes("VICTIM", "precious\r\n");
    write_bytes("LIST.DAT", "old\r\n");
    // The replacement for LIST.DAT is built under this name; opening it through the link would put
    // the output into VICTIM.
    std::filesystem::create_symlink("VICTIM", ".LIST.DAT.new");
    open_file("LIST.DAT", 1, file_mode::output);
    write_line(1, "new");
    close_all();
    EXPECT_EQ(read_bytes("VICTIM"), "precious\r\n");
    EXPECT_EQ(read_bytes("LIST.DAT"), "new\r\n");
}

std::vector<owner_change> told;
void remember_change(const owner_change& change) { told.push_back(change); }

// Root gives the new file the old one's owner and group, in both ways of
// writing; where the seam refuses that, the new file stays the writer's and
// the change is told once the rename is done, with both owners.
TEST_F(line_file_posix_test, a_replaced_file_keeps_its_owner_and_group_or_the_change_is_told)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may make a file another user's";
    tell_owner_changes_to(remember_change);
    struct row {
        file_mode mode;
        bool refused;
        std::string bytes;
    };
    for (const row& r : {row{file_mode::output, false, "new\r\n"}, row{file_mode::append, false, "old\r\nnew\r\n"},
                         row{file_mode::output, true, "new\r\n"}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(r.mode)) + (r.refused ? " refused" : ""));
        told.clear();
        write_bytes("OWNED.DAT", "old\r\n");
        ASSERT_EQ(chown("OWNED.DAT", 65534, 65534), 0);
        chmod("OWNED.DAT", 0640);
        if (r.refused)
            fake.fail_call("set_owner", failure::access_denied);
        open_file("OWNED.DAT", 1, r.mode);
        write_line(1, "new");
        ASSERT_TRUE(told.empty());  // nothing is told before the rename
        close_all();
        struct stat st;
        stat("OWNED.DAT", &st);
        EXPECT_EQ(read_bytes("OWNED.DAT"), r.bytes);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, r.refused ? 0u : 65534u);
        EXPECT_EQ(st.st_gid, r.refused ? getegid() : 65534u);
        ASSERT_EQ(told.size(), r.refused ? 1u : 0u);
        if (r.refused) {
            EXPECT_EQ(told[0].path, std::filesystem::current_path().string() + "/OWNED.DAT");
            EXPECT_EQ(told[0].old_owner, 65534u);
            EXPECT_EQ(told[0].old_group, 65534u);
            EXPECT_EQ(told[0].new_owner, 0u);
            EXPECT_EQ(told[0].new_group, getegid());
        }
    }
    // A rewrite given up tells nothing.
    told.clear();
    write_bytes("OWNED.DAT", "old\r\n");
    ASSERT_EQ(chown("OWNED.DAT", 65534, 65534), 0);
    fake.fail_call("set_owner", failure::access_denied);
    fake.fail_call("sync", failure::io_error);
    EXPECT_NE(run_stopping([] {
        open_file("OWNED.DAT", 1, file_mode::output);
        write_line(1, "new");
        close_all();
    }), 0);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(read_bytes("OWNED.DAT"), "old\r\n");
    tell_owner_changes_to(nullptr);
}

}  // namespace
