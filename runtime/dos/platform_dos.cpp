// The DOS side of the platform seam: interrupt 21h and nothing else.
//
// This file gathers the seam's operations, each carried out by the DOS
// side's file of its concern: dos_files.cpp the handles and transfers,
// dos_directories.cpp the names and directories, dos_process.cpp the
// environment and the child processes, dos_machine.cpp what the run takes
// over from the machine, dos_failures.cpp the failure table and the
// critical errors, dos_console.cpp the console and the screen.
#include "dos_side.h"
#include "names.h"

namespace {

struct dos_ops final : platform_ops {
    failure open(const std::string& path, open_how how, unsigned, int& handle) override
    {
        return dos_open(path, how, handle);
    }
    failure read(int handle, char* buffer, std::size_t count, std::size_t& got) override
    {
        return dos_transfer(0x3F00, handle, buffer, count, got);
    }
    failure write(int handle, const char* buffer, std::size_t count, std::size_t& put) override
    {
        // A write of 0 bytes would cut the file where it stands.
        put = 0;
        if (count == 0)
            return failure::none;
        // Fewer bytes than asked: the disk is full; the caller says so.
        return dos_transfer(0x4000, handle, buffer, count, put);
    }
    failure seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) override
    {
        return dos_seek(handle, offset, from_end, position);
    }
    failure truncate(int handle, std::int64_t size) override { return dos_truncate(handle, size); }
    failure sync(int handle) override { return dos_sync(handle); }
    failure close(int handle) override { return dos_close(handle); }
    failure set_permissions(int handle, unsigned permissions) override
    {
        return dos_set_permissions(handle, permissions);
    }
    failure lock(int handle, int timeout_ms) override { return dos_lock(handle, timeout_ms); }
    failure status(const std::string& path, bool, file_status& status) override { return dos_status(path, status); }
    failure handle_status(int handle, file_status& status) override { return dos_handle_status(handle, status); }
    failure handle_identity(int handle, file_status& status) override
    {
        return dos_handle_identity(handle, status);
    }
    failure list_directory(const std::string& path, std::vector<std::string>& names) override
    {
        return dos_list_directory(path, names);
    }
    // DOS has no links.
    failure resolve_links(const std::string& path, std::string& resolved) override
    {
        resolved = path;
        return failure::none;
    }
    bool has_links() override { return false; }
    // 56h refuses a name that exists: the replacement writer removes it first.
    failure rename(const std::string& from, const std::string& to) override { return dos_rename(from, to); }
    failure remove(const std::string& path) override { return dos_remove(path); }
    // DOS writes directory sectors from its buffers in any order; a disk
    // reset writes every buffer out, so that a step is on the disk before
    // the next one begins.
    failure sync_directory(const std::string&) override { return dos_flush_buffers(); }

    std::string new_file_base(const std::string& base) override { return dollar_name(base); }
    // The heap is a part of the one data segment: one sector at a time.
    std::size_t copy_block_size() override { return 512; }
    bool rename_replaces() override { return false; }
    // The 8.3 names that the find calls give are upper case, and DOS finds
    // a name in any case.
    bool names_stored_in_upper_case() override { return true; }
    // One find call tells it for a whole directory: every new file is "*.$*".
    bool no_new_file_beside(const std::string& path) override { return dos_no_new_file_beside(path); }

    failure current_directory(std::string& path) override { return dos_current_directory(path); }
    // 3Bh changes the named drive's directory; the drive becomes the current one too.
    failure change_directory(const std::string& path) override { return dos_change_directory(path); }
    // Each drive is a tree of its own, with its own current directory.
    failure path_root(char drive, std::string& root) override { return dos_path_root(drive, root); }
    failure drive_directory(char drive, std::string& path) override { return dos_drive_directory(drive, path); }
    bool path_fits(const std::string& path) override { return native_length(path) <= longest_path; }

    bool environment(const char* name, std::string& value) override { return dos_environment(name, value); }
    failure run(const std::string& program, const std::vector<std::string>& arguments,
                int& exit_status) override
    {
        return dos_run(program, arguments, exit_status);
    }
    void default_interpreter(const std::string& command, std::string& program,
                             std::vector<std::string>& arguments) override
    {
        dos_default_interpreter(command, program, arguments);
    }
    [[noreturn]] void exit_process(int status) override { dos_exit(status); }

    bool is_terminal(int fd) override { return console_is_terminal(fd); }
    void write_standard_output(const std::string& bytes) override { console_write_standard_output(bytes); }
    bool has_screen() override { return console_has_screen(); }
    // BIOS video takes no ANSI: the screen is blanked and its cursor set through it.
    bool screen_takes_ansi() override { return false; }
    void blank_screen(bool keep_bottom_row) override { console_blank_screen(keep_bottom_row); }
    void show_screen_cursor(bool shown) override { console_show_cursor(shown); }
    void write_screen(const std::string&) override {}
    int screen_rows() override { return console_screen_rows(); }
    void wait_key() override { console_wait_key(); }
};

}  // namespace

platform_ops& native_platform()
{
    static dos_ops ops;
    return ops;
}
