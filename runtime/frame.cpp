// The program frame: start, the screen, the end, the error stop and its
// report, and the command runner.
//
// The frame's handler of the error stop is installed before `main` and
// stays. Every end of a run comes through `stop_run`: it closes every channel
// (a failure there is reported too and the closing goes on), lets the run's
// locks go, waits for a key after a report on a local screen, and ends the
// process with the exit status: 0 after a normal end, else the number of
// the first report.
#include "frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "failure_table.h"
#include "line_file.h"
#include "platform.h"

namespace {

struct message {
    int number;
    std::string_view text;
};

constexpr message message_table[] = {
    {error_illegal_function_call, "Illegal function call"},
    {error_out_of_memory, "Out of memory"},
    {error_out_of_string_space, "Out of string space"},
    {error_device_timeout, "Device timeout"},
    {error_device_fault, "Device fault"},
    {error_out_of_paper, "Out of paper"},
    {error_bad_file_name_or_number, "Bad file name or number"},
    {error_file_not_found, "File not found"},
    {error_bad_file_mode, "Bad file mode"},
    {error_file_already_open, "File already open"},
    {error_device_io, "Device I/O error"},
    {error_disk_full, "Disk full"},
    {error_input_past_end, "Input past end of file"},
    {error_bad_record_number, "Bad record number"},
    {error_bad_file_name, "Bad file name"},
    {error_too_many_files, "Too many files"},
    {error_device_unavailable, "Device unavailable"},
    {error_permission_denied, "Permission denied"},
    {error_disk_not_ready, "Disk not ready"},
    {error_disk_media, "Disk-media error"},
    {error_path_file_access, "Path/File access error"},
    {error_path_not_found, "Path not found"},
};

constexpr int longest_command = 124;

struct frame_state {
    // Eight bytes, padded with blanks, as the report shows it.
    char program_name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Whether start_program ran. Only then may a report wait for a key, and
    // whether the console is both ends of the run is asked only at that
    // point: a run that ends well never asks.
    bool started = false;
    bool cursor_hidden = false;
    bool stopping = false;
    bool reported = false;
    int exit_status = 0;
    where stop_location;
};

frame_state frame;

void show_cursor(bool shown)
{
    if (frame.cursor_hidden == !shown || !os().has_screen())
        return;
    if (os().screen_takes_ansi())
        os().write_screen(shown ? "\x1B[?25h" : "\x1B[?25l");
    else
        os().show_screen_cursor(shown);
    frame.cursor_hidden = !shown;
}

void write_report(int number, where at)
{
    std::string report = "\r\n";
    report += error_message(number);
    report += " in module ";
    report.append(frame.program_name, sizeof frame.program_name);
    report += " at address ";
    report += report_location(at);
    report += "\r\n";
    os().write_standard_output(report);
    frame.reported = true;
}

[[noreturn]] void stop_run()
{
    // A failure while closing comes back here through raise_error, with the
    // failed channel freed, and the closing goes on with the rest.
    close_all(frame.stop_location);
    let_go_all_locks();
    if (frame.reported && frame.started && os().is_terminal(0) && os().is_terminal(1)) {
        os().write_standard_output("\r\nHit any key to return to system");
        os().wait_key();
        os().write_standard_output("\r\n");
    }
    show_cursor(true);
    os().exit_process(frame.exit_status);
    std::abort();  // an exit_process that returns is a broken platform
}

// The frame's handler of the error stop.
[[noreturn]] void stop_with_report(int number, where at)
{
    end_statement();
    if (!frame.stopping) {
        frame.stopping = true;
        frame.stop_location = at;
        frame.exit_status = number;
    } else if (frame.exit_status == 0) {
        frame.exit_status = number;  // a failure while closing at the normal end
    }
    write_report(number, frame.stop_location);
    stop_run();
}

// In place before main, so that every run and every test that links the
// frame has the report, whether or not it calls start_program; a failed
// allocation comes to the same stop.
const bool frame_handler_installed = [] {
    install_error_handler(stop_with_report);
    std::set_new_handler(raise_allocation_failure);
    return true;
}();

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The interpreter's directory command, "CD MENU" or "CHDIR..", as the
// directory it names; false for any other command.
bool directory_command(std::string_view command, std::string& directory)
{
    while (!command.empty() && is_blank(command.front()))
        command.remove_prefix(1);
    std::size_t word = 0;
    while (word < command.size() && ((command[word] | 0x20) >= 'a' && (command[word] | 0x20) <= 'z'))
        ++word;
    std::string verb;
    for (char c : command.substr(0, word))
        verb += static_cast<char>(c & ~0x20);
    if (verb != "CD" && verb != "CHDIR")
        return false;
    std::string_view argument = command.substr(word);
    while (!argument.empty() && is_blank(argument.front()))
        argument.remove_prefix(1);
    while (!argument.empty() && is_blank(argument.back()))
        argument.remove_suffix(1);
    while (argument.size() > 1 && (argument.back() == '\\' || argument.back() == '/'))
        argument.remove_suffix(1);
    if (argument.empty() || (word < command.size() && !is_blank(command[word]) &&
                             command[word] != '.' && command[word] != '\\' && command[word] != '/'))
        return false;
    directory = argument;
    return true;
}

void change_directory(const std::string& name)
{
    // The name rules hold, but a bad name is the interpreter's complaint, not a stop.
    std::string path;
    bool done = false;
    forget_current_directory();
    if (!name.empty() && name.find(':') == std::string::npos) {
        path = complete_name_quietly(name);
        file_status status;
        done = !path.empty() && os().status(path, true, status) == failure::none && status.is_directory &&
               os().change_directory(path) == failure::none;
        forget_current_directory();
    }
    if (!done)
        os().write_standard_output("Invalid directory\r\n");
}

}  // namespace

std::string_view error_message(int number)
{
    for (const message& entry : message_table)
        if (entry.number == number)
            return entry.text;
    return "Unprintable error";
}

std::string report_location(where at)
{
    // The module number is made from the source file's own name, so that it
    // is the same from build to build wherever the tree lies.
    std::string_view file = at.file_name();
    std::size_t slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    std::uint32_t hash = 2166136261u;
    for (char c : file)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    unsigned module = (hash >> 16) ^ (hash & 0xFFFF);
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", module & 0xFFFF, at.line() & 0xFFFF);
    return text;
}

void start_program(std::string_view name)
{
    frame = frame_state{};
    forget_current_directory();
    name = name.substr(0, sizeof frame.program_name);
    std::memcpy(frame.program_name, name.data(), name.size());
    frame.started = true;
}

void clear_screen(int area, where at)
{
    if (area < -1 || area > 2)
        raise_error(error_illegal_function_call, at);
    if (area == 1 || !os().has_screen())
        return;
    if (!os().screen_takes_ansi()) {
        os().blank_screen(area == 2);
        show_cursor(false);
        return;
    }
    std::string bytes = "\x1B[0;37;40m";
    if (area == 2) {
        int rows = os().screen_rows();
        if (rows <= 0)
            rows = 25;
        for (int row = 1; row < rows; ++row)
            bytes += "\x1B[" + std::to_string(row) + ";1H\x1B[2K";
    } else {
        bytes += "\x1B[2J";
    }
    bytes += "\x1B[H";
    os().write_screen(bytes);
    show_cursor(false);
}

void end_program(where at)
{
    if (!frame.stopping) {
        frame.stopping = true;
        frame.stop_location = at;
        frame.exit_status = 0;
    }
    stop_run();
}

void run_command(std::string_view command, where at)
{
    allocation_site site(error_out_of_memory, at);
    if (command.size() > static_cast<std::size_t>(longest_command))
        raise_error(error_illegal_function_call, at);
    std::string directory;
    if (directory_command(command, directory)) {
        change_directory(directory);
        return;
    }
    std::string program;
    std::vector<std::string> arguments;
    std::string comspec;
    if (os().environment("COMSPEC", comspec)) {
        program = comspec;
        arguments = {"/C " + std::string(command)};
    } else {
        os().default_interpreter(std::string(command), program, arguments);
    }
    bool was_hidden = frame.cursor_hidden;
    show_cursor(true);
    int status = 0;
    failure kind = os().run(program, arguments, status);
    forget_current_directory();
    if (was_hidden)
        show_cursor(false);
    if (int number = error_for(kind, failure_site::run, file_mode::input))
        raise_error(number, at);
}

void reset_runtime()
{
    forget_files();
    frame = frame_state{};
}
