// Running the built programs in a temporary host-BBS tree.
#include "program_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

bbs_tree::bbs_tree()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "duv-tree-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary directory");
    root = pattern;
    std::filesystem::create_directory(misc());
    std::filesystem::create_directory(menu());
}

bbs_tree::~bbs_tree()
{
    std::error_code ignored;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root, ignored);
}

std::string program_path(const std::string& name)
{
    const char* bin = std::getenv("DUV_BIN");
    return std::string(bin ? bin : ".") + "/" + name;
}

program_result run_program(const std::string& name, const std::string& directory,
                           const std::vector<std::string>& environment)
{
    std::string output_file = directory + "/../.stdout";
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // No controlling terminal, standard input from nothing, output to a file.
        setsid();
        int in = open("/dev/null", O_RDONLY);
        int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        if (chdir(directory.c_str()) != 0)
            _exit(120);
        for (const std::string& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        std::string path = program_path(name);
        execl(path.c_str(), name.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = 0;
    waitpid(child, &status, 0);
    program_result result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = read_bytes(output_file);
    std::filesystem::remove(output_file);
    return result;
}

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

std::string crlf_lines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}
