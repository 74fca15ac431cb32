// duv on POSIX: the command line's words as the system gives them, text
// written as it is, and the doctor's mends as commands for sh.
#include "duv_platform.h"

std::vector<std::string> command_words(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool put_text(int stream, std::string_view text, std::string& why) { return put_bytes(stream, text, why); }

char shown_separator() { return '/'; }

// Plain words go as they are; any other is single-quoted, a quote in it
// written as '\''. sh takes every byte inside single quotes as it is.
bool quoted_word(std::string_view word, std::string& quoted)
{
    bool plain = !word.empty();
    for (char c : word) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
        plain = plain && safe;
    }
    if (plain) {
        quoted = word;
        return true;
    }
    quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return true;
}

namespace {

std::string word(const std::string& text)
{
    std::string quoted;
    quoted_word(text, quoted);
    return quoted;
}

}  // namespace

std::string make_directory_command(const std::string& path) { return "mkdir " + word(path); }
std::string move_command(const std::string& from, const std::string& to) { return "mv " + word(from) + " " + word(to); }
std::string remove_command(const std::string& path) { return "rm -f " + word(path); }
std::string allow_access_command(const std::string& path) { return "chmod u+rw " + word(path); }
std::string allow_write_command(const std::string& path) { return "chmod u+w " + word(path); }

namespace {

// A user's or group's name where it is a plain word, else its number.
std::string plain_name(std::string_view name, unsigned number)
{
    bool plain = !name.empty() && name[0] != '-';
    for (char c : name)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-' || c == '.');
    return plain ? std::string(name) : std::to_string(number);
}

// The name of `number` in a file of lines "name:password:number:...", as
// /etc/passwd and /etc/group are; "" where it has none. Read as a file, not
// through the C library's look-up, which a static build cannot rely on.
std::string name_in(const std::string& table, unsigned number)
{
    std::string bytes, why;
    if (!read_whole(table, bytes, why))
        return {};
    std::string wanted = std::to_string(number);
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string_view line = std::string_view(bytes).substr(start, end - start);
        start = end + 1;
        std::size_t first = line.find(':'), second = first == line.npos ? line.npos : line.find(':', first + 1);
        if (second == line.npos)
            continue;
        std::size_t third = line.find(':', second + 1);
        if (line.substr(second + 1, third == line.npos ? line.npos : third - second - 1) == wanted)
            return std::string(line.substr(0, first));
    }
    return {};
}

}  // namespace

std::string owner_text(unsigned owner, unsigned group)
{
    return plain_name(name_in("/etc/passwd", owner), owner) + ":" + plain_name(name_in("/etc/group", group), group);
}

std::string give_owner_command(const std::string& path, unsigned owner, unsigned group)
{
    return "chown " + owner_text(owner, group) + " " + word(path);
}
