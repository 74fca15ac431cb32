// Numbered text files: names, opening, the line reader, the buffered
// writer, closing, and the run's locks.
//
// Each channel reads and writes through its own 512-byte buffer: a read
// fetches up to 512 bytes, and a write happens only when the buffer is full
// or the channel is closed.
//
// A file opened for output or append is written into a new file beside it
// (".NAME.EXT.new", a name that no channel can open) and renamed over its
// name at close, once every byte is stored and flushed to the disk. A
// failure on the way removes the new file and leaves the old contents. A
// file with several hard links, or in a directory that takes no new file,
// is written in place instead, the old way: it is cut to
// length 0 by the first block write.
#include "line_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "failure_table.h"
#include "frame.h"
#include "platform.h"

namespace {

constexpr int block_size = 512;
constexpr int max_line_length = 32766;
constexpr int max_channel = 255;
constexpr std::int64_t append_scan_length = 128;
constexpr unsigned new_file_permissions = 0666;
constexpr int lock_wait_ms = 10000;
#ifdef PATH_MAX
constexpr std::size_t max_path_length = PATH_MAX;
#else
constexpr std::size_t max_path_length = 4096;
#endif

struct channel_state {
    file_mode mode = file_mode::input;
    int handle = -1;
    std::array<char, block_size> buffer{};
    int count = 0;  // input: valid bytes; output: bytes waiting to be written
    int next = 0;   // input: the next byte to hand out
    bool more_data = true;
    bool truncate_pending = false;
    std::string path;        // the full path, for the already-open check
    file_status identity{};  // the file the path named at open
    bool has_identity = false;
    // A rewrite beside the file: the new file, and the name it replaces.
    bool replacing = false;
    std::string new_path;
    std::string target;
};

std::array<std::unique_ptr<channel_state>, max_channel + 1> channels;
bool statement_open = false;

struct held_lock {
    std::string path;
    int handle;
};
std::vector<held_lock> locks;

// ---- names ----------------------------------------------------------------

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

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
    static constexpr std::string_view forbidden = "\"+,:;<=>[]|";
    return static_cast<unsigned char>(c) < 0x20 || forbidden.find(c) != std::string_view::npos;
}

// One component upper-cased and cut to 8.3, or 0 with the error number.
int cut_component(std::string_view component, bool last, std::string& cut)
{
    cut.clear();
    std::size_t base = 0, extension = 0;
    bool in_extension = false, dotted = false;
    for (char c : component) {
        if (is_forbidden_byte(c) || (last && (c == '*' || c == '?')))
            return error_bad_file_name;
        if (c == '.') {
            if (dotted)
                return error_bad_file_name;
            dotted = true;
            if (!in_extension) {
                in_extension = true;
                cut += '.';
            }
            continue;
        }
        if (!in_extension && base == 8) {
            // A ninth byte before any dot begins the extension.
            in_extension = true;
            cut += '.';
        }
        if (!in_extension) {
            cut += upper(c);
            ++base;
        } else if (extension < 3) {
            cut += upper(c);
            ++extension;
        }
    }
    if (!cut.empty() && cut.back() == '.')
        cut.pop_back();
    return 0;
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

std::string current;
bool current_known = false;

struct completed_name {
    std::string path;
    bool device = false;
    int error = 0;
    // What the name's own last component was found to be, where it was looked at.
    bool entry_known = false;
    file_status entry;
};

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
    std::string_view rest = name;
    if (rest.size() >= 2 && rest[1] == ':')
        rest.remove_prefix(2);  // one tree on this platform: the drive names no other

    // Components of the current directory are kept as the platform gives them.
    std::vector<std::string> parts;
    std::size_t from_name = 0;  // index of the first part that the name gave
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
        // The directory changes only through the runtime, which forgets it then.
        if (!current_known && os().current_directory(current) == failure::none)
            current_known = true;
        if (!current_known) {
            result.error = error_device_unavailable;
            return result;
        }
        const std::string& here = current;
        std::size_t start = 0;
        while (start <= here.size()) {
            std::size_t end = here.find('/', start);
            if (end == std::string::npos)
                end = here.size();
            if (end > start)
                parts.push_back(here.substr(start, end - start));
            start = end + 1;
        }
        from_name = parts.size();
    } else {
        rest.remove_prefix(1);
    }

    std::vector<std::string_view> components;
    std::size_t start = rest.empty() && from_name == 0 ? 1 : 0;  // the root alone
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = rest.size();
        components.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::string_view component = components[i];
        bool last = i + 1 == components.size();
        if (component == ".")
            continue;
        if (component == "..") {
            if (parts.empty()) {
                result.error = error_bad_file_name;
                return result;
            }
            parts.pop_back();
            from_name = std::min(from_name, parts.size());
            continue;
        }
        if (component.empty() || component[0] == '.') {
            result.error = error_bad_file_name;
            return result;
        }
        std::string cut;
        if (int error = cut_component(component, last, cut)) {
            result.error = error;
            return result;
        }
        parts.push_back(cut);
    }

    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string directory = path.empty() ? "/" : path;
        path += '/';
        result.entry_known = false;
        path += i < from_name ? parts[i] : stored_entry(directory, parts[i], result.entry, result.entry_known);
    }
    if (path.empty())
        path.push_back('/');
    if (path.size() >= max_path_length)
        result.error = error_bad_file_name;
    result.path = path;
    return result;
}

std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// ---- channels -------------------------------------------------------------

bool valid_number(int channel) { return channel >= 1 && channel <= max_channel; }

channel_state& open_channel(int channel, where at)
{
    if (!valid_number(channel) || !channels[channel])
        raise_error(error_bad_file_name_or_number, at);
    return *channels[channel];
}

// Frees the channel and gives up its platform handle, dropping a new file
// that was not renamed; nothing more is written.
void drop_channel(int channel)
{
    channel_state& ch = *channels[channel];
    if (ch.handle >= 0)
        os().close(ch.handle);
    if (ch.replacing)
        os().remove(ch.new_path);
    channels[channel].reset();
}

[[noreturn]] void fail_channel(int channel, int number, where at)
{
    drop_channel(channel);
    raise_error(number, at);
}

void block_write(int channel, where at)
{
    channel_state& ch = *channels[channel];
    if (ch.truncate_pending) {
        ch.truncate_pending = false;
        std::int64_t position;
        if (int number = error_for(os().seek(ch.handle, 0, false, position), failure_site::seek, ch.mode))
            fail_channel(channel, number, at);
        if (int number = error_for(os().truncate(ch.handle, 0), failure_site::write, ch.mode))
            fail_channel(channel, number, at);
    }
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(ch.count)) {
        std::size_t put = 0;
        failure kind = os().write(ch.handle, ch.buffer.data() + done, ch.count - done, put);
        if (int number = error_for(kind, failure_site::write, ch.mode))
            fail_channel(channel, number, at);
        if (put == 0)
            fail_channel(channel, error_disk_full, at);
        done += put;
        if (done < static_cast<std::size_t>(ch.count))
            fail_channel(channel, error_disk_full, at);  // the platform stored fewer bytes
    }
    ch.count = 0;
}

// One byte of an input channel, or -1 at the end of its data.
int read_byte(int channel, where at)
{
    channel_state& ch = *channels[channel];
    if (!ch.more_data)
        return -1;
    if (ch.next == ch.count) {
        std::size_t got = 0;
        if (int number = error_for(os().read(ch.handle, ch.buffer.data(), block_size, got),
                                   failure_site::read, ch.mode))
            raise_error(number, at);
        if (got == 0) {
            ch.more_data = false;
            return -1;
        }
        ch.count = static_cast<int>(got);
        ch.next = 0;
    }
    unsigned char byte = static_cast<unsigned char>(ch.buffer[ch.next]);
    if (byte == 0x1A) {
        // The end-of-file byte ends the data where it stands and stays unread.
        ch.more_data = false;
        return -1;
    }
    ++ch.next;
    return byte;
}

void put_back(int channel) { --channels[channel]->next; }

// Copies the old contents of `from` into the new file; false on a failure
// with its error number in `number`.
bool copy_contents(int from, int to, int& number)
{
    std::array<char, 65536> block;
    for (;;) {
        std::size_t got = 0;
        number = error_for(os().read(from, block.data(), block.size(), got), failure_site::read,
                           file_mode::append);
        if (number)
            return false;
        if (got == 0)
            return true;
        std::size_t put = 0;
        number = error_for(os().write(to, block.data(), got, put), failure_site::write, file_mode::append);
        if (number)
            return false;
        if (put != got) {
            number = error_disk_full;
            return false;
        }
    }
}

// The append position: the first 0x1A in the last 128 bytes, else the length.
// Gives 0, or the error: a refused seek is 63, a failed read as any read.
int find_append_position(int handle, std::int64_t& position)
{
    std::int64_t size;
    if (int number = error_for(os().seek(handle, 0, true, size), failure_site::seek, file_mode::append))
        return number;
    std::int64_t start = std::max<std::int64_t>(0, size - append_scan_length);
    if (int number =
            error_for(os().seek(handle, start, false, position), failure_site::seek, file_mode::append))
        return number;
    std::array<char, append_scan_length> tail;
    std::size_t got = 0;
    if (int number = error_for(os().read(handle, tail.data(), tail.size(), got), failure_site::read,
                               file_mode::append))
        return number;
    auto eof_byte = std::find(tail.begin(), tail.begin() + got, '\x1A');
    position = start + (eof_byte - tail.begin());
    if (eof_byte == tail.begin() + got)
        position = size;
    return 0;
}

// Opens the name itself as the mode needs, creating a missing file; raises
// the error of the open-failure table.
int open_name(const std::string& path, file_mode mode, file_status& status, bool& has_status, where at)
{
    open_how how = mode == file_mode::input    ? open_how::read
                   : mode == file_mode::output ? open_how::write
                                               : open_how::read_write;
    int handle = -1;
    failure kind = os().open(path, how, 0, handle);
    if (kind == failure::not_found) {
        // A directory that is there but cannot be looked at is not a missing one.
        file_status directory;
        failure looked = os().status(directory_of(path), true, directory);
        if (looked != failure::none && looked != failure::not_found && looked != failure::path_not_found)
            raise_error(error_for(looked, failure_site::open, mode), at);
        if (looked != failure::none || !directory.is_directory)
            raise_error(error_path_not_found, at);
        if (mode == file_mode::input)
            raise_error(error_file_not_found, at);
        int created = -1;
        if (int number = error_for(os().open(path, open_how::create, new_file_permissions, created),
                                   failure_site::create, mode))
            raise_error(number, at);
        if (int number = error_for(os().close(created), failure_site::close, mode))
            raise_error(number, at);
        kind = os().open(path, how, 0, handle);
    }
    if (kind == failure::access_denied && mode == file_mode::append) {
        // Refused for reading and writing: tried once more for writing only.
        int write_only = -1;
        if (os().open(path, open_how::write, 0, write_only) == failure::none)
            os().close(write_only);
        raise_error(error_path_file_access, at);
    }
    if (int number = error_for(kind, failure_site::open, mode))
        raise_error(number, at);
    has_status = os().handle_status(handle, status) == failure::none;
    if (has_status && status.is_directory) {
        os().close(handle);
        raise_error(error_path_file_access, at);
    }
    return handle;
}

// Sets up the new file beside an output or append file; false where the
// file must be written in place.
bool begin_replacement(channel_state& ch, int old_handle, const completed_name& name, int channel,
                       where at)
{
    const file_status& status = ch.identity;
    if (!ch.has_identity || status.links > 1)
        return false;
    // A symbolic link stays; the file it points to is the one replaced.
    std::string target = ch.path;
    file_status name_status = name.entry;
    bool looked = name.entry_known || os().status(ch.path, false, name_status) == failure::none;
    if (looked && name_status.is_link && os().resolve_links(ch.path, target) != failure::none)
        target = ch.path;
    std::string new_path = directory_of(target) + "/." + base_of(target) + ".new";
    int handle = -1;
    if (os().open(new_path, open_how::replace, status.permissions, handle) != failure::none)
        return false;
    ch.replacing = true;
    ch.handle = handle;
    ch.new_path = new_path;
    ch.target = target;
    // The umask may have cut bits that the old file had.
    os().set_permissions(handle, status.permissions);
    if (ch.mode == file_mode::append) {
        int number = 0;
        std::int64_t position = 0, at_position = 0;
        if (!copy_contents(old_handle, handle, number)) {
            os().close(old_handle);
            fail_channel(channel, number, at);
        }
        if (int scan = find_append_position(old_handle, position)) {
            os().close(old_handle);
            fail_channel(channel, scan, at);
        }
        failure moved = os().seek(handle, position, false, at_position);
        if (int seek = error_for(moved, failure_site::seek, ch.mode)) {
            os().close(old_handle);
            fail_channel(channel, seek, at);
        }
    }
    os().close(old_handle);
    return true;
}

void finish_close(int channel, where at)
{
    channel_state& ch = *channels[channel];
    if (ch.mode != file_mode::input) {
        if (ch.count > 0 || ch.truncate_pending)
            block_write(channel, at);
        std::int64_t end;
        if (int number = error_for(os().seek(ch.handle, 0, true, end), failure_site::seek, ch.mode))
            fail_channel(channel, number, at);
        if (ch.replacing) {
            if (int number = error_for(os().sync(ch.handle), failure_site::flush, ch.mode))
                fail_channel(channel, number, at);
        }
    }
    int handle = ch.handle;
    ch.handle = -1;
    if (int number = error_for(os().close(handle), failure_site::close, ch.mode))
        fail_channel(channel, number, at);
    if (ch.replacing) {
        if (int number = error_for(os().rename(ch.new_path, ch.target), failure_site::rename, ch.mode))
            fail_channel(channel, number, at);
        ch.replacing = false;
        // The rename is what makes the new contents the file's; it goes to the disk too.
        failure flushed = os().sync_directory(directory_of(ch.target));
        if (int number = error_for(flushed, failure_site::flush, ch.mode))
            fail_channel(channel, number, at);
    }
    channels[channel].reset();
}

}  // namespace

// ---- the operations -------------------------------------------------------

std::string complete_name(std::string_view name, where at)
{
    completed_name completed = complete(name);
    if (completed.error)
        raise_error(completed.error, at);
    if (completed.device)
        raise_error(error_device_unavailable, at);
    return completed.path;
}

std::string complete_name_quietly(std::string_view name)
{
    completed_name completed = complete(name);
    return completed.error || completed.device ? std::string() : completed.path;
}

void open_file(std::string_view name, int channel, file_mode mode, where at)
{
    completed_name completed = complete(name);
    if (completed.error)
        raise_error(completed.error, at);
    if (!valid_number(channel))
        raise_error(error_bad_file_name_or_number, at);
    if (channels[channel])
        raise_error(error_file_already_open, at);
    if (completed.device)
        raise_error(error_device_unavailable, at);

    // Opening the name for reading or writing changes nothing in it, so the
    // already-open check can be made on the file that the open found.
    file_status identity;
    bool has_identity = false;
    int handle = open_name(completed.path, mode, identity, has_identity, at);
    if (mode != file_mode::input) {
        for (const auto& other : channels) {
            if (!other)
                continue;
            bool same = has_identity && other->has_identity
                            ? other->identity.device == identity.device &&
                                  other->identity.inode == identity.inode
                            : other->path == completed.path;
            if (same) {
                os().close(handle);
                raise_error(error_file_already_open, at);
            }
        }
    }

    auto state = std::make_unique<channel_state>();
    state->mode = mode;
    state->path = completed.path;
    state->identity = identity;
    state->has_identity = has_identity;
    channel_state& ch = *state;
    channels[channel] = std::move(state);

    if (mode == file_mode::input) {
        ch.handle = handle;
        return;
    }
    if (begin_replacement(ch, handle, completed, channel, at))
        return;
    // In place: output is cut at its first block write, append goes at its position.
    ch.handle = handle;
    if (mode == file_mode::output) {
        ch.truncate_pending = true;
        return;
    }
    std::int64_t position, at_position;
    if (int scan = find_append_position(handle, position))
        fail_channel(channel, scan, at);
    if (int number = error_for(os().seek(handle, position, false, at_position), failure_site::seek, mode))
        fail_channel(channel, number, at);
}

bool at_end(int channel, where at)
{
    channel_state& ch = open_channel(channel, at);
    if (ch.mode != file_mode::input)
        raise_error(error_bad_file_mode, at);
    if (read_byte(channel, at) < 0)
        return true;
    put_back(channel);
    return false;
}

namespace {

// The bytes that the line reader must look at one by one; all others are
// taken a stretch at a time.
constexpr std::array<bool, 256> special_bytes = [] {
    std::array<bool, 256> special{};
    special[0x00] = special[0x0A] = special[0x0D] = special[0x1A] = true;
    return special;
}();

// The first special byte in [from, end), looked for a word at a time as
// long as a whole word is left; nullptr when none is found that way.
[[gnu::always_inline]] inline const char* find_special_fast(const char* from, const char* end)
{
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8(0x0A), cr = _mm_set1_epi8(0x0D), eof = _mm_set1_epi8(0x1A);
    for (; end - from >= 16; from += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                                 _mm_cmpeq_epi8(bytes, lf)),
                                    _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, eof)));
        if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)))
            return from + std::countr_zero(mask);
    }
#else
    // All four are below 0x20: such a byte gets its top bit set, and the
    // lowest set bit marks the first (a borrow can mark one above it, never below).
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
        for (; end - from >= 8; from += 8) {
            std::uint64_t word;
            std::memcpy(&word, from, 8);
            if (std::uint64_t marks = (word - 0x20 * ones) & ~word & tops) {
                const char* first = from + (std::countr_zero(marks) >> 3);
                if (special_bytes[static_cast<unsigned char>(*first)])
                    return first;
                return nullptr;  // another control byte: the slow way
            }
        }
    }
#endif
    return nullptr;
}

// The first special byte in [from, end), or end.
const char* find_special(const char* from, const char* end)
{
    if (const char* found = find_special_fast(from, end))
        return found;
    for (; from != end; ++from)
        if (special_bytes[static_cast<unsigned char>(*from)])
            return from;
    return end;
}

// Short lines are copied in two overlapping words, not by a call.
[[gnu::always_inline]] inline void copy_bytes(char* to, const char* from, std::size_t count)
{
    if (count >= 8 && count <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4 && count < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else {
        std::memcpy(to, from, count);
    }
}

// A line into a variable whose length differs from it.
[[gnu::noinline]] void store_line(std::string& variable, const char* bytes, std::size_t count, where at)
{
    try {
        variable.resize(count);
    } catch (const std::bad_alloc&) {
        raise_error(error_out_of_string_space, at);
    }
    copy_bytes(variable.data(), bytes, count);
}

// A line that does not lie in the buffer whole with its CR LF: read byte
// by byte across blocks.
[[gnu::noinline]] void read_line_slowly(int channel, std::string& variable, where at)
{
    channel_state& ch = open_channel(channel, at);
    if (ch.mode != file_mode::input)
        raise_error(error_input_past_end, at);
    if (read_byte(channel, at) < 0)
        raise_error(error_input_past_end, at);
    put_back(channel);

    // Built aside, so that a failing read leaves the variable as it was.
    static std::string line;
    line.clear();
    auto take = [&](const char* bytes, std::size_t count) {
        if (line.size() + count > static_cast<std::size_t>(max_line_length))
            raise_error(error_illegal_function_call, at);
        try {
            line.append(bytes, count);
        } catch (const std::bad_alloc&) {
            raise_error(error_out_of_string_space, at);
        }
    };
    bool after_line_feed = false;
    for (;;) {
        if (ch.next == ch.count && read_byte(channel, at) >= 0)
            put_back(channel);  // a new block is in the buffer
        if (!ch.more_data || ch.next == ch.count)
            break;  // the end of the data ends the line
        const char* from = ch.buffer.data() + ch.next;
        const char* end = ch.buffer.data() + ch.count;
        const char* stop = find_special(from, end);
        if (stop != from) {
            take(from, static_cast<std::size_t>(stop - from));
            ch.next += static_cast<int>(stop - from);
            after_line_feed = false;
            continue;
        }
        int byte = read_byte(channel, at);  // 0x1A ends the data unconsumed
        if (byte < 0)
            break;
        if (byte == 0x0D && !after_line_feed) {
            int following = read_byte(channel, at);
            if (following >= 0 && following != 0x0A)
                put_back(channel);
            break;
        }
        if (byte == 0x00)
            continue;
        // A line feed is data, and so is a carriage return straight after one.
        after_line_feed = byte == 0x0A;
        char data = static_cast<char>(byte);
        take(&data, 1);
    }
    variable.swap(line);
}

}  // namespace

void read_line(int channel, std::string& variable, where at)
{
    // Most lines lie in the buffer whole, with their CR LF after them; all
    // else, the checks of the channel included, is done the slow way.
    channel_state* ch = valid_number(channel) ? channels[channel].get() : nullptr;
    if (ch && ch->mode == file_mode::input && ch->more_data) {
        const char* from = ch->buffer.data() + ch->next;
        const char* end = ch->buffer.data() + ch->count;
        const char* stop = find_special_fast(from, end);
        if (stop && end - stop >= 2 && stop[0] == '\r' && stop[1] == '\n') {
            ch->next = static_cast<int>(stop + 2 - ch->buffer.data());
            // A variable mostly gets a line as long as the one it held, record after record.
            std::size_t count = static_cast<std::size_t>(stop - from);
            if (count == variable.size())
                copy_bytes(variable.data(), from, count);
            else
                store_line(variable, from, count, at);
            return;
        }
    }
    read_line_slowly(channel, variable, at);
}

void write_text(int channel, std::string_view text, where at)
{
    channel_state& ch = open_channel(channel, at);
    if (ch.mode == file_mode::input)
        raise_error(error_bad_file_mode, at);
    statement_open = true;
    while (!text.empty()) {
        if (ch.count == block_size)
            block_write(channel, at);
        std::size_t room = std::min(text.size(), static_cast<std::size_t>(block_size - ch.count));
        std::copy_n(text.data(), room, ch.buffer.data() + ch.count);
        ch.count += static_cast<int>(room);
        text.remove_prefix(room);
    }
}

void write_line(int channel, std::string_view text, where at)
{
    write_text(channel, text, at);
    write_text(channel, "\r\n", at);
    statement_open = false;
}

void end_statement() { statement_open = false; }

void close_file(int channel, where at)
{
    if (!valid_number(channel) || !channels[channel])
        return;
    finish_close(channel, at);
}

void close_all(where at)
{
    for (int channel = 1; channel <= max_channel; ++channel)
        close_file(channel, at);
}

bool any_channel_open()
{
    return std::any_of(channels.begin(), channels.end(), [](const auto& ch) { return ch != nullptr; });
}

// ---- locks ----------------------------------------------------------------

void take_lock(std::string_view name, where at)
{
    std::string path = complete_name(name, at);
    int handle = -1;
    if (os().open(path, open_how::lock, new_file_permissions, handle) != failure::none &&
        os().open(path, open_how::read, 0, handle) != failure::none)
        return;  // no lock file can be had here: the run goes on unlocked
    failure kind = os().lock(handle, lock_wait_ms);
    if (kind != failure::none) {
        os().close(handle);
        // Held by another run: a stop; the file system has no locks: unlocked, as before.
        if (int number = error_for(kind, failure_site::lock, file_mode::output))
            raise_error(number, at);
        return;
    }
    locks.push_back({path, handle});
}

void let_go_lock(std::string_view name)
{
    completed_name completed = complete(name);
    for (auto lock = locks.begin(); lock != locks.end(); ++lock) {
        if (lock->path == completed.path) {
            os().close(lock->handle);
            locks.erase(lock);
            return;
        }
    }
}

void let_go_all_locks()
{
    for (const held_lock& lock : locks)
        os().close(lock.handle);
    locks.clear();
}

void forget_current_directory()
{
    current_known = false;
}

// For reset_runtime in the frame.
void forget_files()
{
    forget_current_directory();
    for (auto& ch : channels)
        ch.reset();
    locks.clear();
    statement_open = false;
}
