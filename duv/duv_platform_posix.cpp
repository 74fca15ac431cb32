// duv on POSIX: the command line's words as the system gives them, text
// written as it is, and the doctor's mends as commands for sh.
#include "duv_platform.h"

#include <grp.h>
#include <pwd.h>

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
std::string plain_name(const char* name, unsigned number)
{
    std::string_view text = name ? name : "";
    bool plain = !text.empty() && text[0] != '-';
    for (char c : text)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-' || c == '.');
    return plain ? std::string(text) : std::to_string(number);
}

}  // namespace

std::string owner_text(unsigned owner, unsigned group)
{
    const passwd* user = ::getpwuid(static_cast<uid_t>(owner));
    std::string user_name = plain_name(user ? user->pw_name : nullptr, owner);
    const struct group* found = ::getgrgid(static_cast<gid_t>(group));
    return user_name + ":" + plain_name(found ? found->gr_name : nullptr, group);
}

std::string give_owner_command(const std::string& path, unsigned owner, unsigned group)
{
    return "chown " + owner_text(owner, group) + " " + word(path);
}
