// The line reader: lines, and whole records of lines, from a channel opened
// for input.
//
// Most lines lie in the channel's buffer whole, with their CR LF after them;
// they are found with the scans of line_scan.h and copied out directly. A
// record reader counts the lines of the records that more records follow
// rather than copying them. Everything else (a line across blocks, a lone LF,
// NUL, 0x1A, the checks of the channel) goes the slow way, byte by byte.
#include "line_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "channels.h"
#include "failure_table.h"
#include "run_time_error.h"

namespace {

constexpr int max_line_length = static_cast<int>(longest_line_read);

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
    allocation_site site(error_out_of_string_space, at);
    if (count > variable.capacity())
        variable = std::string(bytes, count);  // made new: the old contents need no copy
    else {
        // The bytes lie in a channel's block, never in the variable: an
        // append into the room it has copies them without assign's care
        // for an overlap.
        variable.clear();
        variable.append(bytes, count);
    }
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

// A record reader builds a line that it may pass over up to this length;
// past it the line is only scanned to its end and its place kept, so that a
// long line in a record that a later one replaces costs no string space.
// The fuzz build sets a short one.
#ifndef DUV_PASSING_LENGTH
#define DUV_PASSING_LENGTH 4096
#endif
constexpr std::size_t passing_length = DUV_PASSING_LENGTH;

// A line that does not lie in the buffer whole with its CR LF: read byte
// by byte across blocks. Given `passed_from`, a line longer than
// passing_length is scanned by the same line ends without being built:
// the variable keeps what it held and `passed_from` is where in the file
// the line begins (else -1). Without a variable the line is scanned, its
// length checked, and dropped.
[[gnu::noinline]] void read_line_slowly(int channel, std::string* variable, where at,
                                        std::int64_t* passed_from = nullptr)
{
    channel_state& ch = open_channel(channel, at);
    if (ch.mode != file_mode::input)
        raise_error(error_input_past_end, at);
    if (read_byte(channel, at) < 0)
        raise_error(error_input_past_end, at);
    put_back(channel);

    std::int64_t begins = ch.block_start + ch.next;
    bool building = variable != nullptr;
    std::size_t dropped = 0;  // the length of a line without a variable

    // Built aside, so that a failing read leaves the variable as it was.
    static std::string line;
    line.clear();
    auto take = [&](const char* bytes, std::size_t count) {
        if (!variable) {
            dropped += count;
            if (dropped > static_cast<std::size_t>(max_line_length))
                raise_error(error_illegal_function_call, at);
            return;
        }
        if (!building)
            return;
        if (passed_from && line.size() + count > passing_length) {
            building = false;
            return;
        }
        if (line.size() + count > static_cast<std::size_t>(max_line_length))
            raise_error(error_illegal_function_call, at);
        allocation_site site(error_out_of_string_space, at);
        line.append(bytes, count);
    };
    bool after_line_feed = false;
    for (;;) {
        if (ch.next == ch.count && read_byte(channel, at) >= 0)
            put_back(channel);  // a new block is in the buffer
        if (!ch.more_data || ch.next == ch.count)
            break;  // the end of the data ends the line
        const char* from = ch.block() + ch.next;
        char* end = ch.block() + ch.count;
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
    if (passed_from)
        *passed_from = building ? -1 : begins;
    if (building)
        variable->swap(line);
}

// A line passed over: its place in the record, the number of the line in
// the file (from 0) and where it begins.
struct passed_line {
    long long number = -1;
    std::int64_t begins = 0;
};

// The passed lines of the record that begins at line `first` read now, in
// their order, as read_line reads them (a line too long is error 5 here);
// the channel is left at the end of its data, where it was.
void read_passed_lines(int channel, std::span<std::string> record, std::span<const passed_line> passed,
                       long long first, where at)
{
    channel_state& ch = *find_channel(channel);
    bool moved = false;
    for (std::size_t j = 0; j < record.size(); ++j) {
        if (passed[j].number < 0 || passed[j].number < first)
            continue;
        std::int64_t position = 0;
        if (int number = error_for(os().seek(ch.handle, passed[j].begins, false, position), failure_site::seek,
                                   ch.mode))
            raise_error(number, at);
        ch.block_start = passed[j].begins;
        ch.count = 0;
        ch.next = 0;
        ch.more_data = true;
        moved = true;
        read_line_slowly(channel, &record[j], at);
    }
    if (moved) {
        ch.more_data = false;
        ch.next = ch.count;
    }
}

// The LFs of [from, upto), from the last back, 64 bytes at a time (a byte
// at a time on the byte path).
struct line_feeds_back {
    const char* from;
    const char* window;
    std::uint64_t left = 0;

    // The next LF back, or from - 1 when there is none.
    const char* next()
    {
#if DUV_SCAN_BYTES
        // memrchr: the string instruction, one step a byte.
        const void* line_feed = window > from ? memrchr(from, '\n', static_cast<std::size_t>(window - from)) : nullptr;
        window = line_feed ? static_cast<const char*>(line_feed) : from;
        return line_feed ? window : from - 1;
#else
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
#endif
    }
};

// A line that runs on into the next block: its `rest` bytes from the
// reading position go into the room before the block and the next block is
// read, so that the line lies in one piece from block() - rest, where the
// reading position then is. False at the end of the file, the bytes moved.
bool carry_into_next_block(channel_state& ch, int rest, where at)
{
    std::memmove(ch.block() - rest, ch.block() + ch.next, static_cast<std::size_t>(rest));
    if (!fill_block(ch, at))
        return false;
    ch.next = -rest;
    return true;
}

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
    char* end = ch.block() + ch.count;
    int taken = 0;
    const char* last = end;  // the lines taken end at LFs before it
#if DUV_SCAN_BYTES
    last = first_odd_byte(from, end, taken);
    plain = last == end;
#else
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
#endif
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

namespace {

// read_line, into `variable` or, without one, into nothing.
[[gnu::always_inline]] inline void take_line(int channel, std::string* variable, where at)
{
    // Most lines lie in the buffer whole, with their CR LF after them; all
    // else, the checks of the channel included, is done the slow way.
    channel_state* ch = find_channel(channel);
    if (ch && ch->mode == file_mode::input && ch->more_data) {
        const char* from = ch->block() + ch->next;
        char* end = ch->block() + ch->count;
        const char* stop = find_special(from, end);
        int rest = static_cast<int>(end - from);
        if (stop == end && rest <= carry_room) {
            if (carry_into_next_block(*ch, rest, at)) {
                from = ch->block() - rest;
                end = ch->block() + ch->count;
                stop = find_special(from, end);
            } else if (rest > 0) {
                // The end of the file ends the line.
                ch->next = ch->count;
                if (variable)
                    store_line(*variable, ch->block() - rest, static_cast<std::size_t>(rest), at);
                return;
            }
        }
        if (end - stop >= 2 && stop[0] == '\r' && stop[1] == '\n') {
            ch->next = static_cast<int>(stop + 2 - ch->block());
            if (variable)
                assign_line(*variable, from, static_cast<std::size_t>(stop - from), at);
            return;
        }
    }
    read_line_slowly(channel, variable, at);
}

}  // namespace

void read_line(int channel, std::string& variable, where at) { take_line(channel, &variable, at); }

void skip_line(int channel, where at) { take_line(channel, nullptr, at); }

bool line_scan_is_word_path() { return !DUV_SCAN_SIXTEEN; }

long long read_records(int channel, std::span<std::string> record, where at)
{
    if (record.empty())
        return 0;
    static std::vector<passed_line> passed;
    {
        allocation_site site(error_out_of_memory, at);
        passed.assign(record.size(), passed_line{});
    }
    long long lines = 0;
    std::size_t k = 0;  // the line of the record to be read next
    for (;;) {
        // The end is tested only before each record: a short last record is error 62.
        if (k == 0 && at_end(channel, at)) {
            read_passed_lines(channel, record, passed, lines - static_cast<long long>(record.size()), at);
            return lines / static_cast<long long>(record.size());
        }
        channel_state& ch = *find_channel(channel);
        bool plain = false;
        int taken = ch.more_data ? take_whole_lines(ch, record, k, plain, at) : 0;
        lines += taken;
        if (taken > 0 && k == 0 && (ch.next == ch.count || ch.block()[ch.next] == '\x1A'))
            continue;  // a record ended where the end test must look further
        int rest = ch.count - ch.next;
        if (plain && rest > 0 && rest <= carry_room) {
            if (carry_into_next_block(ch, rest, at))
                continue;
            // The end of the file ends the line, after a CR as well.
            std::size_t length = static_cast<std::size_t>(rest - (ch.block()[-1] == '\r'));
            assign_line(record[k], ch.block() - rest, length, at);
            ch.next = ch.count;
        } else {
            // Before the end stops a short last record, its own lines are read.
            if (k != 0 && at_end(channel, at))
                read_passed_lines(channel, record, passed, lines - static_cast<long long>(k), at);
            std::int64_t begins = -1;
            read_line_slowly(channel, &record[k], at, &begins);
            if (begins >= 0)
                passed[k] = {lines, begins};
        }
        ++lines;
        if (++k == record.size())
            k = 0;
    }
}
