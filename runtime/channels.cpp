// Channels: the numbered files of a run, the line reader and the buffered
// writer.
//
// A channel (1 to 255) holds one open file in one mode. It reads and writes
// through its own 512-byte buffer: a read fetches up to 512 bytes, and a
// write happens only when the buffer is full or the channel is closed. A
// channel opened for output or append writes through the replacement writer,
// so that its file is renamed into place only when it is whole. Its
// operations are the ones that line_file.h declares.
#include "line_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "failure_table.h"
#include "locks.h"
#include "names.h"
#include "platform.h"
#include "replacement.h"
#include "run_time_error.h"

namespace {

constexpr int block_size = 512;
constexpr int max_line_length = 32766;
constexpr int max_channel = 255;
constexpr unsigned new_file_permissions = 0666;

struct channel_state {
    file_mode mode = file_mode::input;
    int handle = -1;
    std::array<char, block_size> buffer{};
    int count = 0;  // input: valid bytes; output: bytes waiting to be written
    int next = 0;   // input: the next byte to hand out
    bool more_data = true;
    std::string path;        // the full path, for the already-open check
    file_status identity{};  // the file the path named at open
    bool has_identity = false;
    rewrite written;         // output and append: how the file is written
};

std::array<std::unique_ptr<channel_state>, max_channel + 1> channels;
bool statement_open = false;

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
    abandon_rewrite(ch.written);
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
    if (ch.written.cut_pending) {
        if (int number = cut_in_place(ch.handle, ch.written, ch.mode))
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

void finish_close(int channel, where at)
{
    channel_state& ch = *channels[channel];
    if (ch.mode == file_mode::input) {
        int handle = ch.handle;
        ch.handle = -1;
        if (int number = error_for(os().close(handle), failure_site::close, ch.mode))
            fail_channel(channel, number, at);
    } else {
        if (ch.count > 0 || ch.written.cut_pending)
            block_write(channel, at);
        if (int number = finish_rewrite(ch.handle, ch.written, ch.mode))
            fail_channel(channel, number, at);
    }
    channels[channel].reset();
}

}  // namespace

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

    int number = mode == file_mode::input
                     ? 0
                     : begin_rewrite(completed, has_identity ? &identity : nullptr, mode, handle, ch.written);
    ch.handle = handle;
    if (number)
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

// For reset_runtime in the frame.
void forget_files()
{
    forget_current_directory();
    for (auto& ch : channels)
        ch.reset();
    forget_locks();
    statement_open = false;
}

