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
#include <span>

#include "failure_table.h"
#include "line_scan.h"
#include "locks.h"
#include "names.h"
#include "platform.h"
#include "replacement.h"
#include "run_time_error.h"

namespace {

constexpr int block_size = 512;
// Room before the block for the start of a line that runs on into the next
// block: moved there, the line lies in one piece when the next block is read.
constexpr int carry_room = 64;
constexpr int max_line_length = 32766;
constexpr int max_channel = 255;
constexpr unsigned new_file_permissions = 0666;

struct channel_state {
    file_mode mode = file_mode::input;
    int handle = -1;
    // The block, with room before it (input) and the scans' slack around it.
    alignas(64) std::array<char, scan_slack + carry_room + block_size + scan_slack> storage{};
    int count = 0;  // input: valid bytes; output: bytes waiting to be written
    int next = 0;   // input: the next byte to hand out; below 0 in the room before the block
    bool more_data = true;
    std::string path;        // the full path, for the already-open check
    file_status identity{};  // the file the path named at open
    bool has_identity = false;
    rewrite written;         // output and append: how the file is written

    char* block() { return storage.data() + scan_slack + carry_room; }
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
        failure kind = os().write(ch.handle, ch.block() + done, ch.count - done, put);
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

// The next block of an input channel into its buffer; false at the end of
// the file, which ends the channel's data.
bool fill_block(channel_state& ch, where at)
{
    std::size_t got = 0;
    if (int number = error_for(os().read(ch.handle, ch.block(), block_size, got), failure_site::read, ch.mode))
        raise_error(number, at);
    if (got == 0) {
        ch.more_data = false;
        return false;
    }
    ch.count = static_cast<int>(got);
    ch.next = 0;
    return true;
}

// One byte of an input channel, or -1 at the end of its data.
int read_byte(int channel, where at)
{
    channel_state& ch = *channels[channel];
    if (!ch.more_data)
        return -1;
    if (ch.next == ch.count && !fill_block(ch, at))
        return -1;
    unsigned char byte = static_cast<unsigned char>(ch.block()[ch.next]);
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

// A variable mostly gets a line as long as the one it held, record after record.
[[gnu::always_inline]] inline void assign_line(std::string& variable, const char* bytes, std::size_t count,
                                               where at)
{
    if (count == variable.size())
        copy_bytes(variable.data(), bytes, count);
    else
        store_line(variable, bytes, count, at);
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
        const char* from = ch.block() + ch.next;
        const char* end = ch.block() + ch.count;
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

// The LFs of [from, upto), from the last back, 64 bytes at a time.
struct line_feeds_back {
    const char* from;
    const char* window;
    std::uint64_t left = 0;

    // The next LF back, or from - 1 when there is none.
    const char* next()
    {
        while (left == 0) {
            if (window <= from)
                return from - 1;
            const char* start = window - from > 64 ? window - 64 : from;
            int count = static_cast<int>(window - start);
            left = line_feeds_of(start) & (count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1);
            window = start;
        }
        int bit = 63 - std::countl_zero(left);
        left &= ~(std::uint64_t{1} << bit);
        return window + bit;
    }
};

// Takes the lines that lie whole in the buffer from the reading position on
// and end in CR LF, up to the first byte that only the slow way may take,
// into the record: line k and on, k going round the record. Returns how
// many lines were taken, the reading position moved past them; `plain` tells
// that no such byte came before the end of the block.
//
// Up to that byte every LF comes straight after a CR and ends a line, so
// lines are counted, not looked at one by one, and only the lines of the
// record that is being read at the end are copied, found from the last LF
// back: lines of records that more records follow are dropped.
int take_whole_lines(channel_state& ch, std::span<std::string> record, std::size_t& k, bool& plain, where at)
{
    const char* from = ch.block() + ch.next;
    const char* end = ch.block() + ch.count;
    int taken = 0;
    const char* last = end;  // the lines taken end at LFs before it
    plain = plain_stretch(from, end, taken);
    if (!plain) {
        // Up to the first byte that is not plain, 64 bytes at a time.
        taken = 0;
        std::uint64_t carry = 0;  // a CR in the last byte of the stretch before
        for (const char* stretch = from; stretch < end; stretch += 64) {
            byte_marks marks = marks_of(stretch);
            std::uint64_t inside = end - stretch >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (end - stretch)) - 1;
            std::uint64_t cr = marks.cr & inside;
            std::uint64_t odd = (marks.other | (marks.lf ^ ((cr << 1) | carry))) & inside;
            carry = cr >> 63;
            if (odd) {
                std::uint64_t before_odd = (odd & (~odd + 1)) - 1;
                taken += count_bits(marks.lf & before_odd);
                last = stretch + std::countr_zero(odd);
                break;
            }
            taken += count_bits(marks.lf & inside);
        }
    }
    if (taken == 0)
        return 0;
    std::size_t size = record.size();
    std::size_t line = (k + static_cast<std::size_t>(taken) - 1) % size;
    k = (k + static_cast<std::size_t>(taken)) % size;
    std::size_t copies = std::min<std::size_t>(k == 0 ? size : k, static_cast<std::size_t>(taken));
    line_feeds_back line_feeds{from, last};
    const char* line_end = line_feeds.next();
    ch.next = static_cast<int>(line_end + 1 - ch.block());
    for (; copies > 0; --copies) {
        const char* before = line_feeds.next();
        assign_line(record[line], before + 1, static_cast<std::size_t>(line_end - 1 - (before + 1)), at);
        line_end = before;
        line = line == 0 ? size - 1 : line - 1;
    }
    return taken;
}

}  // namespace

void read_line(int channel, std::string& variable, where at)
{
    // Most lines lie in the buffer whole, with their CR LF after them; all
    // else, the checks of the channel included, is done the slow way.
    channel_state* ch = valid_number(channel) ? channels[channel].get() : nullptr;
    if (ch && ch->mode == file_mode::input && ch->more_data) {
        const char* from = ch->block() + ch->next;
        const char* end = ch->block() + ch->count;
        const char* stop = find_special(from, end);
        if (end - stop >= 2 && stop[0] == '\r' && stop[1] == '\n') {
            ch->next = static_cast<int>(stop + 2 - ch->block());
            assign_line(variable, from, static_cast<std::size_t>(stop - from), at);
            return;
        }
    }
    read_line_slowly(channel, variable, at);
}

long long read_records(int channel, std::span<std::string> record, where at)
{
    if (record.empty())
        return 0;
    long long lines = 0;
    std::size_t k = 0;  // the line of the record to be read next
    for (;;) {
        // The end is tested only before each record: a short last record is error 62.
        if (k == 0 && at_end(channel, at))
            return lines / static_cast<long long>(record.size());
        channel_state& ch = *channels[channel];
        bool plain = false;
        int taken = ch.more_data ? take_whole_lines(ch, record, k, plain, at) : 0;
        lines += taken;
        if (taken > 0 && k == 0 && (ch.next == ch.count || ch.block()[ch.next] == '\x1A'))
            continue;  // a record ended where the end test must look further
        int rest = ch.count - ch.next;
        if (plain && rest > 0 && rest <= carry_room) {
            // A line that runs on into the next block: its start goes before
            // the block, so that the next one lies right after it.
            std::memmove(ch.block() - rest, ch.block() + ch.next, static_cast<std::size_t>(rest));
            if (fill_block(ch, at)) {
                ch.next = -rest;
                continue;
            }
            // The end of the file ends the line, after a CR as well.
            std::size_t length = static_cast<std::size_t>(rest - (ch.block()[-1] == '\r'));
            assign_line(record[k], ch.block() - rest, length, at);
            ch.next = ch.count;
        } else {
            read_line_slowly(channel, record[k], at);
        }
        ++lines;
        if (++k == record.size())
            k = 0;
    }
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
        std::copy_n(text.data(), room, ch.block() + ch.count);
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

