// Names: the 8.3 cut of each component, the lookup that ignores letter
// case, and the full path that a name completes to. The current directory
// is asked for once and kept until whatever changes it says so.
#include "names.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "run_time_error.h"
#include "strings.h"

namespace {

// The DOS build leaves the look-up out: DOS keeps every name in upper case.
#ifdef DUV_NAMES_IN_UPPER_CASE
constexpr bool may_look_up_letter_case = false;
#else
constexpr bool may_look_up_letter_case = true;
#endif

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_device_name(std::string_view name)
{
    static constexpr std::string_view devices[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                   "LPT1", "LPT2", "LPT3", "PIPE"};
    if (name.size() < 5 || name[4] != ':')
        return false;
    for (std::string_view device : devices)
        if (same_ignoring_case(name.substr(0, 4), device))
            return true;
    return false;
}

bool is_forbidden_byte(char c)
{
    switch (c) {
    case '"': case '+': case ',': case ':': case ';': case '<': case '=': case '>': case '[': case ']': case '|':
        return true;
    default:
        return static_cast<unsigned char>(c) < 0x20;
    }
}

// One component upper-cased and cut to 8.3, or 0 with the error number.
// It is made in place: at most eight bytes, a dot, three.
int cut_component(std::string_view component, bool last, char (&made)[12], std::size_t& length)
{
    length = 0;
    std::size_t base = 0, extension = 0;
    bool in_extension = false, dotted = false;
    for (char c : component) {
        // Letters and digits, nearly every byte of a name, pass at once.
        bool plain = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9');
        if (!plain && (is_forbidden_byte(c) || (last && (c == '*' || c == '?'))))
            return error_bad_file_name;
        if (!plain && c == '.') {
            if (dotted)
                return error_bad_file_name;
            dotted = true;
            if (!in_extension) {
                in_extension = true;
                made[length++] = '.';
            }
            continue;
        }
        if (!in_extension && base == 8) {
            // A ninth byte before any dot begins the extension.
            in_extension = true;
            made[length++] = '.';
        }
        if (!in_extension) {
            made[length++] = upper(c);
            ++base;
        } else if (extension < 3) {
            made[length++] = upper(c);
            ++extension;
        }
    }
    if (length > 0 && made[length - 1] == '.')
        --length;
    return 0;
}

// A name already in its 8.3 form, in upper case, with no drive and no
// directory ("LINES.DAT"): cutting it changes nothing. One to eight letters
// or digits, then at most a dot and one to three more.
bool is_short_upper_name(std::string_view name)
{
    const char* dot = static_cast<const char*>(std::memchr(name.data(), '.', name.size()));
    std::size_t base = dot ? static_cast<std::size_t>(dot - name.data()) : name.size();
    std::size_t extension = dot ? name.size() - base - 1 : 0;
    if (base == 0 || base > 8 || (dot && (extension == 0 || extension > 3)))
        return false;
    for (const char* at = name.data(), *end = at + name.size(); at != end; ++at)
        if (static_cast<unsigned char>(*at - 'A') >= 26 && static_cast<unsigned char>(*at - '0') >= 10 && at != dot)
            return false;
    return true;
}

// The stored entry of `directory` that `wanted` names: itself if present,
// else the first in byte order that differs only in letter case.
std::string stored_entry(const std::string& directory, const std::string& wanted,
                         file_status& status, bool& known)
{
    std::string exact = (directory == "/" ? "" : directory) + "/" + wanted;
    known = os().status(exact, false, status) == failure::none;
    if (known)
        return wanted;
    std::vector<std::string> names;
    if (os().list_directory(directory.empty() ? "/" : directory, names) != failure::none)
        return wanted;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (same_ignoring_case(name, wanted))
            return name;
    return wanted;
}


// The current drive's root and current directory, as last asked for, and
// where a name from that directory begins (`current_start`, made once).
std::string current_root, current, current_start;
bool root_known = false, current_known = false, start_known = false;

// Whether a "/" ends `here` or stands before another: an empty component.
bool has_empty_component(const std::string& here)
{
    for (const char* at = here.data(), *end = at + here.size();
         (at = static_cast<const char*>(std::memchr(at, '/', static_cast<std::size_t>(end - at)))); ++at)
        if (at + 1 == end || at[1] == '/')
            return true;
    return false;
}

// `root`, then the components of `here` below it, each after a "/", leaving
// out empty ones; false when `here` is not below `root`.
bool make_start(const std::string& root, const std::string& here, std::string& path)
{
    std::string_view below(here);
    if (here.size() < root.size() || std::memcmp(here.data(), root.data(), root.size()) != 0 ||
        (below.size() > root.size() && below[root.size()] != '/'))
        return false;
    // A "/" that ends `here` past the root, or stands before another, leaves an empty component.
    if (here.size() == root.size() || !has_empty_component(here)) {
        path = here;  // no empty component to leave out
        return true;
    }
    path = root;
    below.remove_prefix(root.size());
    std::size_t start = 0;
    while (start <= below.size()) {
        std::size_t end = start;
        while (end < below.size() && below[end] != '/')
            ++end;
        if (end > start) {
            path += '/';
            path.append(below.substr(start, end - start));
        }
        start = end + 1;
    }
    return true;
}

// The current drive's root, as last asked for; null when the platform cannot say.
const std::string* current_drive_root()
{
    if (!root_known)
        root_known = os().path_root(0, current_root) == failure::none;
    return root_known ? &current_root : nullptr;
}

// Where a name from the current directory begins, made once; null when the
// platform cannot say. The directory changes only through the runtime,
// which forgets it then.
const std::string* current_starting_point()
{
    if (!current_known)
        current_known = os().current_directory(current) == failure::none;
    const std::string* root = current_drive_root();
    if (!current_known || !root)
        return nullptr;
    if (!start_known)
        start_known = make_start(current_root, current, current_start);
    return start_known ? &current_start : nullptr;
}

// Where a name on `drive` begins: the drive's root and, for a name that does
// not start there, the components of the drive's current directory below it,
// kept as the platform gives them, made into `path`; `root_length` is where
// the root ends in it. False when the platform cannot say.
bool starting_point(char drive, bool from_root, std::string& path, std::size_t& root_length)
{
    if (drive == 0) {
        const std::string* start = from_root ? current_drive_root() : current_starting_point();
        if (!start)
            return false;
        root_length = current_root.size();
        path = *start;
        return true;
    }
    std::string root, here;
    if (os().path_root(drive, root) != failure::none ||
        (!from_root && os().drive_directory(drive, here) != failure::none))
        return false;
    root_length = root.size();
    if (from_root) {
        path = root;
        return true;
    }
    return make_start(root, here, path);
}

}  // namespace

completed_name complete(std::string_view name)
{
    completed_name result;
    if (name.empty()) {
        result.error = error_bad_file_name_or_number;
        return result;
    }
    if (is_device_name(name)) {
        result.device = true;
        return result;
    }
    if (os().names_stored_in_upper_case() && is_short_upper_name(name)) {
        // The programs' own names, nearly every name a run completes: the
        // current directory's path and the name, in one allocation.
        const std::string* start = current_starting_point();
        if (!start) {
            result.error = error_device_unavailable;
            return result;
        }
        // Made filled with "/", the one byte between the two that stays.
        std::string& path = result.path;
        path = std::string(start->size() + 1 + name.size(), '/');
        std::memcpy(path.data(), start->data(), start->size());
        std::memcpy(path.data() + start->size() + 1, name.data(), name.size());
        if (!os().path_fits(path))
            result.error = error_bad_file_name;
        return result;
    }
    std::string_view rest = name;
    char drive = 0;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = upper(rest[0]);
        rest.remove_prefix(2);
    }
    bool from_root = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (from_root)
        rest.remove_prefix(1);

    // The path is made in place: the root, the current directory's
    // components, then the name's, each after a "/". Those that the current
    // directory gave stand before `given` and are not looked up.
    std::string& path = result.path;
    std::size_t root_length = 0;
    if (!starting_point(drive, from_root, path, root_length)) {
        result.path.clear();
        result.error = error_device_unavailable;
        return result;
    }
    std::size_t given = path.size();
    path.reserve(given + rest.size() + 2);  // one allocation: cut components only shrink

    std::size_t start = rest.empty() && given == root_length ? 1 : 0;  // the root alone
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && rest[end] != '\\' && rest[end] != '/')
            ++end;
        std::string_view component = rest.substr(start, end - start);
        bool last = end == rest.size();
        start = end + 1;
        if (component == ".")
            continue;
        if (component == "..") {
            if (path.size() == root_length) {
                result.path.clear();
                result.error = error_bad_file_name;
                return result;
            }
            path.resize(path.rfind('/'));
            given = std::min(given, path.size());
            continue;
        }
        int error = component.empty() || component[0] == '.' ? error_bad_file_name : 0;
        char cut[12];
        std::size_t cut_length = 0;
        if (error == 0)
            error = cut_component(component, last, cut, cut_length);
        if (error) {
            result.path.clear();
            result.error = error;
            return result;
        }
        path += '/';
        path.append(cut, cut_length);
    }

    // Each component that the name gave, in its stored letter case: a
    // stored entry differs only in case, so it takes the same place.
    if (given < path.size() && may_look_up_letter_case && !os().names_stored_in_upper_case()) {
        for (std::size_t at = given; at < path.size();) {
            std::size_t end = path.find('/', at + 1);
            if (end == std::string::npos)
                end = path.size();
            std::string directory = at == 0 ? std::string("/") : path.substr(0, at);
            std::string wanted = path.substr(at + 1, end - at - 1);
            std::string stored = stored_entry(directory, wanted, result.entry, result.entry_known);
            path.replace(at + 1, stored.size(), stored);
            at = end;
        }
    }
    if (path.size() == root_length)
        path.push_back('/');
    if (!os().path_fits(path))
        result.error = error_bad_file_name;
    return result;
}

std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string dollar_name(const std::string& base)
{
    std::size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot + 1 == base.size())
        return base.substr(0, dot) + ".$";
    std::string name = base;
    name[dot + 1] = '$';
    return name;
}

std::string complete_name(std::string_view name, where at)
{
    completed_name completed = complete(name);
    if (completed.error)
        raise_error(completed.error, at);
    if (completed.device)
        raise_error(error_device_unavailable, at);
    return std::move(completed.path);
}

std::string complete_name_quietly(std::string_view name)
{
    completed_name completed = complete(name);
    return completed.error || completed.device ? std::string() : std::move(completed.path);
}

void forget_current_directory()
{
    root_known = current_known = start_known = false;
}

