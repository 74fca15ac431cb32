// Running the built programs on POSIX: fork, exec (behind the emulator of a
// cross build), wait with a timeout; and a pseudo-terminal for the tools.
#include "program_run_posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Polls with WNOHANG every 10 ms rather than blocking, so that the timeout can be checked between
// looks. Only the sleeps are counted: 60 seconds are 6000 rounds, and real time runs slightly
// longer. With a timeout of 0 the child gets one look and is then killed.
int wait_for(pid_t child, int timeout_seconds)
{
    int status = 0;
    for (int waited_ms = 0;; waited_ms += 10) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        if (waited_ms >= timeout_seconds * 1000) {
            // The negative pid addresses the whole process group. That works because the children
            // forked here call setsid, which makes the child's pid its group's number. The
            // blocking waitpid after it reaps the child, so no zombie stays.
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(10 * 1000);
    }
    // An exit with 3 gives 3; a child ended by SIGKILL (9) gives 128 + 9 = 137, which is also what
    // a timeout usually looks like.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void exec_program(const std::vector<std::string>& argv)
{
    // `args` only points into these strings, so `command` has to live until execvp. The list must
    // end with a null pointer.
    std::vector<std::string> command = program_command(argv);
    std::vector<char*> args;
    for (std::string& word : command)
        args.push_back(word.data());
    args.push_back(nullptr);
    // execvp: the emulator is found on PATH, a built executable by its path.
    execvp(args[0], args.data());
    // Reached only when execvp failed; 127 is the shell's status for a command not found. _exit
    // leaves out the test's exit handlers and its buffered output, both of which the child has
    // copies of.
    _exit(127);
}

pid_t start_child(const std::string& name, const std::string& directory, const std::string& output_file,
                  const std::function<void()>& prepare)
{
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child != 0)
        return child;
    // The new session also makes the child the leader of its own process group, which wait_for
    // needs for its kill.
    setsid();
    int in = open("/dev/null", O_RDONLY);
    int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The directory changes last, so a relative `output_file` is still taken from the test's own
    // directory. Standard error stays the test's. A failed setup ends the child with 120 before
    // `prepare` runs.
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(directory.c_str()) != 0)
        _exit(120);
    prepare();
    exec_program({name});
}

std::vector<int> run_at_once(const std::string& name, const std::string& directory, int count)
{
    // Every child waits on a pipe that the parent closes once all are forked.
    int gate[2];
    if (pipe(gate) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<pid_t> children;
    for (int k = 0; k < count; ++k)
        children.push_back(start_child(name, directory, "/dev/null", [&] {
            // read reports the end of the pipe only when every copy of the write end is closed. A
            // child that kept its own copy would wait for itself for ever.
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
            close(gate[0]);
        }));
    close(gate[0]);
    // This is the start signal: nothing is ever written, and closing the parent's write end lets
    // the waiting reads return 0. Waiting for the children before this point would hang until the
    // timeout.
    close(gate[1]);
    std::vector<int> statuses;
    for (pid_t child : children)
        statuses.push_back(wait_for(child));
    return statuses;
}

held_lock hold_lock(const std::string& path)
{
    // Not handed down to the programs that the test starts.
    int handle = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // LOCK_NB makes a lock already held elsewhere an immediate failure instead of a wait. The
    // message is thrown only after the descriptor has been closed.
    if (handle < 0 || flock(handle, LOCK_EX | LOCK_NB) != 0) {
        if (handle >= 0)
            close(handle);
        throw std::runtime_error("cannot hold the lock " + path);
    }
    return held_lock(handle);
}

// Closing the descriptor releases the flock; the lock file itself stays on disk.
held_lock::~held_lock() { close(static_cast<int>(handle)); }

tool_result run_tool(const std::vector<std::string>& argv, const tool_options& options)
{
    tool_scratch scratch = make_tool_scratch(options);
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // No controlling terminal, and a process group that a timeout kills
        // whole (a browser's helpers, the emulator's program).
        setsid();
        // All three files are opened before the chdir below, so relative paths in the options
        // count from the test's directory, not from the tool's.
        int in = open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
        int out = open(scratch.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(scratch.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
            _exit(125);
        // putenv keeps the pointer instead of copying, which holds here because `options` outlives
        // the exec. A later entry of the same name replaces an earlier one, and run_in_shell
        // relies on that for PATH.
        for (const std::string& variable : options.environment)
            putenv(const_cast<char*>(variable.c_str()));
        exec_program(argv);
    }
    return finish_tool_result(scratch, options, wait_for(child, options.timeout_seconds));
}

const char system_separator = '/';

tool_result run_in_shell(const std::string& command, const tool_options& options)
{
    // The built duv behind the emulator of a cross build: a script by its
    // name in a directory of its own, put first on PATH.
    std::string wrappers = make_temporary_directory("duv-path");
    // For an emulator `emu` the script's second line reads: exec 'emu' '/path/duv' "$@". The
    // quotes keep a word with blanks whole, and exec lets the tool's exit status or signal through
    // without a shell in between.
    std::string script = "#!/bin/sh\nexec";
    for (const std::string& word : program_command({"duv"}))
        script += " '" + word + "'";
    write_bytes(wrappers + "/duv", script + " \"$@\"\n");
    chmod((wrappers + "/duv").c_str(), 0755);
    tool_options in_shell = options;
    const char* path = std::getenv("PATH");
    in_shell.environment.push_back("PATH=" + wrappers + ":" + (path ? path : "/usr/bin:/bin"));
    tool_result result = run_tool({"/bin/sh", "-c", command}, in_shell);
    std::filesystem::remove_all(wrappers);
    return result;
}

tool_result run_on_terminal(const std::vector<std::string>& argv)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("no pseudo-terminal");
    termios settings{};
    tcgetattr(slave, &settings);
    // Set before the fork, so that even the tool's first output is unprocessed.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &settings);
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        setsid();
        close(master);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        // When the terminal itself landed on 0, 1 or 2, closing it here would take away a standard
        // handle just set up.
        if (slave > 2)
            close(slave);
        exec_program(argv);
    }
    // The parent must give up its copy too, or the read below would never see the terminal closed.
    close(slave);
    tool_result result;
    char block[4096];
    // The output is drained before the child is waited for, since a tool that fills the terminal's
    // buffer blocks until someone reads. Standard error arrives mixed into `out`, and `err` stays
    // empty.
    for (;;) {
        ssize_t got = read(master, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // EIO once the tool has ended and closed the terminal
        result.out.append(block, static_cast<std::size_t>(got));
    }
    close(master);
    result.exit_status = wait_for(child, 60);
    return result;
}

std::string find_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string directory = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        // An empty entry means the current directory: with "/opt/bin::/bin" the name sh is tried
        // as /opt/bin/sh, ./sh and /bin/sh, and the first executable one wins.
        std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}
