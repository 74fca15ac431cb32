// The DOS side's calls, natively, on a fake interrupt 21h: what DOS returns
// and what the critical-error handler in start.S records meanwhile (it
// answers Fail, else Ignore, and DOS may then report the call done). A call
// during which the handler ran fails with that device's error, whatever
// DOS returned; one without a critical error goes as DOS says.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_side.h"

extern "C" {
std::uint16_t dos_psp_segment = 0, dos_data_segment = 0;
std::uint16_t dos_critical_flags = 0, dos_critical_code = 0, dos_critical_attribute = 0, dos_critical_extended = 0;
std::uint8_t dos_critical_seen = 0, dos_critical_retries = 0, dos_critical_retry_limit = 3;
}

namespace {

// How the fake DOS answers the one function under test; every other call succeeds.
struct fake_dos {
    unsigned function = 0;      // AH of the call under test
    bool carry = false;         // what DOS returns for it
    unsigned ax = 0;
    bool critical = false;      // the handler ran during it
    unsigned critical_code = 0; // the driver's code in DI
    unsigned extended = 0;      // DOS's extended error, from 59h
    std::vector<unsigned> calls;  // AH of every call, in order
    unsigned cx = 0;            // and CX, for 4300h's attributes
};
fake_dos dos;

}  // namespace

extern "C" void dos_int21(dos_registers* registers)
{
    unsigned function = registers->ax() >> 8;
    dos.calls.push_back(function);
    registers->carry = 0;
    if (function == 0x59) {
        registers->eax = dos.extended;
        return;
    }
    if (function != dos.function)
        return;
    registers->carry = dos.carry ? 1 : 0;
    registers->eax = dos.ax;
    registers->ecx = dos.cx;
    if (dos.critical) {
        dos_critical_seen = 1;
        dos_critical_code = static_cast<std::uint16_t>(dos.critical_code);
        dos_critical_extended = static_cast<std::uint16_t>(dos.extended);
    }
}

namespace {

TEST(dos_side, a_call_during_which_the_handler_ran_fails_with_the_devices_error)
{
    struct row {
        const char* name;
        unsigned function;
        bool carry;
        unsigned ax;
        bool critical;
        unsigned code;
        unsigned extended;
        failure expected;
    };
    const row rows[] = {
        // The handler answered Ignore: DOS says the write was done.
        {"a write on a write-protected disk, ignored", 0x40, false, 512, true, 0x00, 19, failure::read_only},
        {"a read from a drive not ready, ignored", 0x3F, false, 0, true, 0x02, 21, failure::not_ready},
        {"a write with a CRC error, ignored", 0x40, false, 512, true, 0x04, 23, failure::media_error},
        {"a write fault, ignored", 0x40, false, 512, true, 0x0A, 29, failure::io_error},
        {"a sharing violation through the handler", 0x40, false, 512, true, 0x0C, 32, failure::sharing_violation},
        // The handler answered Fail: DOS gives 83.
        {"a write on a write-protected disk, failed", 0x40, true, 83, true, 0x00, 83, failure::read_only},
        // No critical error: as DOS says.
        {"a write that went well", 0x40, false, 512, false, 0, 0, failure::none},
        {"a full disk", 0x40, true, 39, false, 0, 39, failure::disk_full},
    };
    char block[512] = {};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dos = fake_dos{r.function, r.carry, r.ax, r.critical, r.code, r.extended, {}};
        std::size_t moved = 0;
        failure kind = dos_transfer(r.function << 8, 5, block, sizeof block, moved);
        EXPECT_EQ(failure_name(kind), failure_name(r.expected));
        if (r.expected == failure::none) {
            EXPECT_EQ(moved, sizeof block);
        }
    }
    // The record is the call's own: the next call without a critical error goes well.
    dos = fake_dos{0x40, false, 512, false, 0, 0, {}};
    std::size_t moved = 0;
    EXPECT_EQ(dos_transfer(0x4000, 5, block, sizeof block, moved), failure::none);
}

TEST(dos_side, an_open_that_met_a_critical_error_fails_and_gives_its_handle_back)
{
    dos = fake_dos{0x3D, false, 7, true, 0x02, 21, {}};
    int handle = -1;
    EXPECT_EQ(dos_open("/C:/MISC/LINES.DAT", open_how::read, handle), failure::not_ready);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(dos.calls, (std::vector<unsigned>{0x3D, 0x3E}));
}

TEST(dos_side, a_disk_reset_or_a_listing_that_met_a_critical_error_fails)
{
    // A disk reset reports nothing itself; the handler's record is all there is.
    dos = fake_dos{0x0D, false, 0, true, 0x00, 19, {}};
    EXPECT_EQ(dos_flush_buffers(), failure::read_only);
    dos = fake_dos{0x0D, false, 0, false, 0, 0, {}};
    EXPECT_EQ(dos_flush_buffers(), failure::none);

    // The end of a listing is "no more files"; a drive that stops answering is no end.
    std::vector<std::string> names;
    dos = fake_dos{0x4F, true, 18, false, 0, 18, {}};
    EXPECT_EQ(dos_list_directory("/C:/MISC", names), failure::none);
    dos = fake_dos{0x4F, true, 83, true, 0x02, 83, {}};
    EXPECT_EQ(dos_list_directory("/C:/MISC", names), failure::not_ready);
}

// DOS tells nothing of a handle's file: what a status needs is found at the
// open, from the name, so that the identity an open needs takes no call and
// only the size costs seeks. A name that DOS would cut short or take as a
// wildcard is refused before any call.
TEST(dos_side, a_handle_keeps_what_its_open_found_of_its_file)
{
    dos_forget_machine_state();
    dos = fake_dos{0x43, false, 0, false, 0, 0, {}, read_only_attribute};
    int handle = -1;
    ASSERT_EQ(dos_open("/C:/MISC/LINES.DAT", open_how::read, handle), failure::none);
    EXPECT_EQ(dos.calls, (std::vector<unsigned>{0x3D, 0x43}));
    file_status by_name, by_handle;
    ASSERT_EQ(dos_status("/C:/MISC/LINES.DAT", by_name), failure::none);
    dos.calls.clear();
    ASSERT_EQ(dos_handle_identity(handle, by_handle), failure::none);
    EXPECT_TRUE(dos.calls.empty());
    EXPECT_EQ(by_handle.permissions, 0444u);
    EXPECT_EQ(by_handle.device, static_cast<std::uint64_t>('C'));
    EXPECT_EQ(by_handle.inode, by_name.inode);
    EXPECT_NE(by_handle.inode, identity_of("/C:/MISC/FILES.DAT"));
    ASSERT_EQ(dos_handle_status(handle, by_handle), failure::none);
    EXPECT_EQ(dos.calls, (std::vector<unsigned>{0x42, 0x42}));
    EXPECT_EQ(dos_close(handle), failure::none);

    // Opened for writing, a file is not read-only, and no attribute is asked.
    dos.calls.clear();
    ASSERT_EQ(dos_open("/C:/MISC/LINES.DAT", open_how::write, handle), failure::none);
    EXPECT_EQ(dos.calls, (std::vector<unsigned>{0x3D}));
    ASSERT_EQ(dos_handle_identity(handle, by_handle), failure::none);
    EXPECT_EQ(by_handle.permissions, 0666u);
    EXPECT_EQ(dos_close(handle), failure::none);

    dos.calls.clear();
    for (const std::string& name : {std::string("/C:/MISC/*.DAT"), std::string("/C:/MISC/LINES?.DAT"),
                                    std::string("/C:/MISC/LINES.DAT\0X", 20), std::string("/C:/") + std::string(130, 'A')})
        EXPECT_EQ(dos_open(name, open_how::read, handle), failure::path_not_found) << name;
    EXPECT_TRUE(dos.calls.empty());
}

// The recovery checks ask once for a directory's new files ("*.$*"), and
// the answer holds until the run itself may have changed it: a lock taken
// (what it guards may have changed until then), a file made or renamed.
TEST(dos_side, one_look_tells_a_directory_without_new_files_until_the_run_changes_it)
{
    auto looks = [] { return std::count(dos.calls.begin(), dos.calls.end(), 0x4Eu); };
    dos_forget_machine_state();
    dos = fake_dos{0x4E, true, 18, false, 0, 18, {}};  // no file matches
    EXPECT_TRUE(dos_no_new_file_beside("/C:/MISC/DUVINER.ASW"));
    EXPECT_TRUE(dos_no_new_file_beside("/C:/MISC/LINES.DAT"));
    EXPECT_EQ(looks(), 1);
    EXPECT_TRUE(dos_no_new_file_beside("/C:/MENU/AUTO.MNU"));
    EXPECT_EQ(looks(), 2);
    EXPECT_TRUE(dos_no_new_file_beside("/C:/MENU/AUTO.MNU"));
    EXPECT_EQ(looks(), 2);

    int handle = -1;
    EXPECT_EQ(dos_open("/C:/MENU/AUTO.LCK", open_how::lock, handle), failure::none);
    EXPECT_EQ(dos_lock(handle, 0), failure::none);
    EXPECT_TRUE(dos_no_new_file_beside("/C:/MENU/AUTO.MNU"));
    EXPECT_EQ(looks(), 3);
    EXPECT_EQ(dos_open("/C:/MENU/AUTO.$NU", open_how::create, handle), failure::none);
    EXPECT_TRUE(dos_no_new_file_beside("/C:/MENU/AUTO.MNU"));
    EXPECT_EQ(looks(), 4);
    EXPECT_EQ(dos_rename("/C:/MENU/AUTO.$NU", "/C:/MENU/AUTO.MNU"), failure::none);
    EXPECT_TRUE(dos_no_new_file_beside("/C:/MENU/AUTO.MNU"));
    EXPECT_EQ(looks(), 5);

    // A new file there, or a look that fails: each name is looked at on its own.
    dos_forget_machine_state();
    dos = fake_dos{0x4E, false, 0, false, 0, 0, {}};
    EXPECT_FALSE(dos_no_new_file_beside("/C:/MISC/LINES.DAT"));
    dos_forget_machine_state();
    dos = fake_dos{0x4E, true, 83, true, 0x02, 83, {}};
    EXPECT_FALSE(dos_no_new_file_beside("/C:/MISC/LINES.DAT"));
    // A directory that is not there holds none.
    dos_forget_machine_state();
    dos = fake_dos{0x4E, true, 3, false, 0, 3, {}};
    EXPECT_TRUE(dos_no_new_file_beside("/C:/GONE/LINES.DAT"));
    EXPECT_FALSE(dos_no_new_file_beside("LINES.DAT"));
    EXPECT_EQ(dos.calls.back(), 0x4Eu);
}

}  // namespace
