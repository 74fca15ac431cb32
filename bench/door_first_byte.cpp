// Times a door's start to the first byte that its caller sees, against
// whole runs of DUVINER on the same tree, in one run, the cases taking
// turns so that a drift in the machine's load falls on all alike.
//
//   door_first_byte RUNS MISC DUV DUVINER
//
// A door run: a socket pair, a DOOR32.SYS in MISC naming one end as the
// telnet socket, and `DUV door wall DOOR32.SYS --misc MISC` started; the
// clock stops at the first byte on the other end. The caller then hangs up
// and the door's end is waited for, off the clock. A DUVINER run: the
// program started in MISC and waited for, once on a confirmed answer (the
// list rewritten) and once on an answer already processed (read, nothing
// written); MISC/DUVINER.ASW is put back from MISC/../DUVINER.ASW before
// each, off the clock. And `DUV --version` started and waited for: what
// the sysop's command's start alone costs (its loading and linking),
// which the door's first byte includes. Every child starts in a session of its own, without
// the controlling terminal, which DUVINER would blank.
//
// Prints one line per case: NAME MEAN_S MEDIAN_S MIN_S.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "door_first_byte: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

double now_s()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        fail("cannot write " + path);
}

// Starts `argv` in `directory`, its standard streams on /dev/null, with the
// descriptor `keep` (or none, -1) inherited.
pid_t start(const std::vector<std::string>& argv, const std::string& directory, int keep)
{
    pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child > 0)
        return child;
    setsid();
    int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(nothing, 2);
    if (keep >= 0)
        fcntl(keep, F_SETFD, 0);
    if (chdir(directory.c_str()) != 0)
        _exit(126);
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execv(words[0], words.data());
    _exit(127);
}

int finish(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double door_run(const std::string& duv, const std::string& misc)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        fail("socketpair");
    std::ostringstream drop;
    drop << "2\r\n" << ends[1] << "\r\n38400\r\nBENCHHOST 1.0\r\n1\r\nBench Caller\r\nBENCH\r\n100\r\n60\r\n1\r\n1\r\n";
    write_file(misc + "/DOOR32.SYS", drop.str());
    double began = now_s();
    pid_t door = start({duv, "door", "wall", misc + "/DOOR32.SYS", "--misc", misc}, misc, ends[1]);
    char byte;
    ssize_t got;
    while ((got = read(ends[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    double took = now_s() - began;
    if (got != 1)
        fail("the door sent nothing");
    close(ends[0]);  // the caller hangs up
    close(ends[1]);
    int status = finish(door);
    if (status != 0) {
        errno = 0;
        fail("the door ended with " + std::to_string(status));
    }
    return took;
}

double start_only(const std::string& duv, const std::string& misc)
{
    double began = now_s();
    int status = finish(start({duv, "--version"}, misc, -1));
    double took = now_s() - began;
    if (status != 0) {
        errno = 0;
        fail("duv --version ended with " + std::to_string(status));
    }
    return took;
}

double duviner_run(const std::string& duviner, const std::string& misc, const std::string& answer)
{
    write_file(misc + "/DUVINER.ASW", answer);
    double began = now_s();
    int status = finish(start({duviner}, misc, -1));
    double took = now_s() - began;
    if (status != 0) {
        errno = 0;
        fail("DUVINER ended with " + std::to_string(status));
    }
    return took;
}

void print(const char* name, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("%s %.9f %.9f %.9f\n", name, sum / static_cast<double>(times.size()), times[times.size() / 2],
                times.front());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: door_first_byte RUNS MISC DUV DUVINER\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::string misc = argv[2], duv = argv[3], duviner = argv[4];
    std::string confirmed = read_file(misc + "/../DUVINER.ASW");
    const std::string processed = "DUVINERS V2.2\r\nby PIRNO `97\r\n------------\r\n---------\r\nNULLDATA\r\n---------\r\n";
    std::string list = read_file(misc + "/LINES.DAT");
    std::vector<double> door, whole, idle, bare;
    for (int k = -3; k < runs; ++k) {  // three rounds to warm up
        double d = door_run(duv, misc);
        double w = duviner_run(duviner, misc, confirmed);
        write_file(misc + "/LINES.DAT", list);  // the wall as it was, for the next rounds
        double i = duviner_run(duviner, misc, processed);
        double b = start_only(duv, misc);
        if (k >= 0) {
            bare.push_back(b);
            door.push_back(d);
            whole.push_back(w);
            idle.push_back(i);
        }
    }
    print("door_first_byte", door);
    print("duviner_confirmed", whole);
    print("duviner_processed", idle);
    print("duv_start", bare);
    return 0;
}
