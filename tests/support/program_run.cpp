// Running the built programs: what every platform shares.
#include "program_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

// Prepares what the program tests need: temporary trees, the command line for a built program, and
// files for its captured output. run_program hands its options to run_tool, and the scratch
// helpers serve such a run in pairs, one making the capture directory beforehand, the other
// reading it and removing it afterwards. DUV_BIN says where the programs are and DUV_EMULATOR what
// to start them with; both are read again on each use.
std::string make_temporary_directory(const std::string& prefix)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     (prefix + "-" + std::to_string(random() % 1000000000));
        std::error_code error;
        // False for a name already taken as well as for an error, so either leads to another
        // random name, up to 100 times.
        if (std::filesystem::create_directory(path, error))
            return path.string();
    }
    throw std::runtime_error("no temporary directory");
}

bbs_tree::bbs_tree() : root(make_temporary_directory("duv-tree"))
{
    std::filesystem::create_directory(misc());
    std::filesystem::create_directory(menu());
}

bbs_tree::~bbs_tree()
{
    std::error_code ignored;
    // Owner rights come back first, since a root left without write permission would keep its
    // entries from being removed.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root, ignored);
}

bool dos_programs()
{
    const char* emulator = std::getenv("DUV_EMULATOR");
    return emulator && std::string(emulator).find("dosbox-run") != std::string::npos;
}

std::string program_path(const std::string& name)
{
#ifdef DUV_NATIVE_BIN
    // With DOS programs under test, duv itself is still the native build.
    if (name == "duv" && dos_programs())
        return DUV_NATIVE_BIN "/duv";
#endif
    const char* bin = std::getenv("DUV_BIN");
    return std::string(bin ? bin : ".") + "/" + name;
}

bool is_built(const std::string& name)
{
    return file_exists(program_path(name)) || file_exists(program_path(name) + ".exe");
}

std::string shown_path(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = system_separator;
    return path;
}

std::vector<std::string> program_command(const std::vector<std::string>& argv)
{
    std::vector<std::string> command;
    const char* emulator = std::getenv("DUV_EMULATOR");
    std::string words = emulator ? emulator : "";
    for (std::size_t start = 0; start < words.size();) {
        std::size_t end = words.find(' ', start);
        if (end == std::string::npos)
            end = words.size();
        // Skips the empty word between two blanks: "a  b" gives "a" and "b". Quotes have no
        // meaning here, so a word can't contain a blank.
        if (end > start)
            command.push_back(words.substr(start, end - start));
        start = end + 1;
    }
    // Only the built executables are foreign; a browser on PATH is not.
    const std::string& name = argv.at(0);
    std::string path = name.find('/') == std::string::npos ? program_path(name) : name;
    // program_path("") is the programs' directory with its slash; a path that doesn't begin with
    // it runs without the emulator words.
    if (!path.starts_with(program_path("")))
        command.clear();
    command.push_back(path);
    command.insert(command.end(), argv.begin() + 1, argv.end());
    return command;
}

program_result run_program(const std::string& name, const std::string& directory,
                           const std::vector<std::string>& environment)
{
    tool_options options = in_directory(directory);
    options.environment = environment;
    tool_result ran = run_tool({name}, options);
    return {ran.exit_status, ran.out};
}

tool_scratch make_tool_scratch(const tool_options& options)
{
    tool_scratch scratch;
    scratch.directory = make_temporary_directory("duv-tool");
    // A path given by the caller is used as it is, outside the scratch directory, so that file
    // survives the cleanup.
    scratch.out_path = options.stdout_path.empty() ? scratch.directory + "/out" : options.stdout_path;
    scratch.err_path = scratch.directory + "/err";
    return scratch;
}

tool_result finish_tool_result(const tool_scratch& scratch, const tool_options& options, int exit_status)
{
    tool_result result;
    result.exit_status = exit_status;
    if (options.stdout_path.empty())
        result.out = read_bytes(scratch.out_path);
    result.err = read_bytes(scratch.err_path);
    std::error_code ignored;
    // Only after both files are read, as this deletes them.
    std::filesystem::remove_all(scratch.directory, ignored);
    return result;
}

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A marker instead of an empty string, so a comparison tells a missing file from an empty one.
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
    // Looks at the link itself, so a dangling symbolic link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

std::string as_told_apart(const std::string& path)
{
    write_bytes("case.prb", "");
    // Finding the lower-case probe under its upper-case name shows that the current directory's
    // file system ignores case. Then "Misc/a.dat" comes back as "MISC/A.DAT"; otherwise the path
    // is unchanged.
    bool ignores_case = file_exists("CASE.PRB");
    std::filesystem::remove("case.prb");
    std::string told = path;
    if (ignores_case)
        for (char& c : told)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    return told;
}

std::string crlf_lines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}
