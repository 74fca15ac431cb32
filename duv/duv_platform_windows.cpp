// duv on Windows: the words of the wide command line, text to a console as
// its characters, and the doctor's mends as commands for cmd.exe. The
// Win32 calls are the Windows side's own (windows_text.cpp).
#include "duv_platform.h"

#include "windows/win32_calls.h"

std::vector<std::string> command_words(int argc, char** argv)
{
    std::vector<std::string> words = wide_command_line();
    if (words.empty())
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    return std::vector<std::string>(words.begin() + 1, words.end());
}

bool put_text(int stream, std::string_view text, std::string& why)
{
    failure kind = write_standard_text(stream, text);
    if (kind != failure::none)
        why = failure_text(kind);
    return kind == failure::none;
}

char shown_separator() { return '\\'; }

// A word without a blank or a sign that cmd.exe acts on goes as it is; any
// other in double quotes, where cmd.exe takes & | < > ^ ( ) as text, and
// backslashes before the closing quote doubled for the program's own
// splitting of its command line. A quote or a % cannot be put safely.
bool quoted_word(std::string_view word, std::string& quoted)
{
    if (word.find_first_of("\"%") != std::string_view::npos)
        return false;
    if (!word.empty() && word.find_first_of(" \t&|<>^(),;=!'+[]{}`~") == std::string_view::npos) {
        quoted = word;
        return true;
    }
    std::size_t backslashes = 0;
    while (backslashes < word.size() && word[word.size() - 1 - backslashes] == '\\')
        ++backslashes;
    quoted = "\"" + std::string(word) + std::string(backslashes, '\\') + "\"";
    return true;
}

namespace {

// Windows names hold no quote; a % in one is quoted all the same, as cmd.exe
// expands only a pair of them around the name of a variable it has.
std::string word(const std::string& text)
{
    std::string quoted;
    return quoted_word(text, quoted) ? quoted : "\"" + text + "\"";
}

}  // namespace

std::string make_directory_command(const std::string& path) { return "mkdir " + word(path); }
std::string move_command(const std::string& from, const std::string& to)
{
    return "move " + word(from) + " " + word(to);
}
std::string remove_command(const std::string& path)
{
    return "if exist " + word(path) + " del " + word(path);
}
// The file's permissions as its directory gives them, which let its owner read and write it.
std::string allow_access_command(const std::string& path) { return "icacls " + word(path) + " /reset"; }
// The read-only attribute taken off.
std::string allow_write_command(const std::string& path) { return "attrib -r " + word(path); }

// Files have no owner of the runtime's knowing here; the numbers stand.
std::string owner_text(unsigned owner, unsigned group)
{
    return std::to_string(owner) + ":" + std::to_string(group);
}
std::string give_owner_command(const std::string&, unsigned, unsigned) { return {}; }
