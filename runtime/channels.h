// The channels: the state of an open channel, shared with the line reader
// (line_reader.cpp), and the byte reading that both do. channels.cpp holds
// the channels' opening, block filling, writing and closing.
//
// Private to the runtime: programs go through line_file.h.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "file_mode.h"
#include "line_scan.h"
#include "platform.h"
#include "replacement.h"
#include "where.h"

constexpr int block_size = 512;
// Room before the block for the start of a line that runs on into the next
// block: moved there, the line lies in one piece when the next block is read.
constexpr int carry_room = 64;
constexpr int max_channel = 255;

struct channel_state {
    file_mode mode = file_mode::input;
    int handle = -1;
    // The block, with room before it (input) and the scans' slack around it.
    // The word scans read whole stretches into the slack, so it is zeroed
    // for them. The byte path decides only by bytes that a read or a carry
    // put there (its four-byte steps look at most three bytes past the 0 it
    // puts at the end, and the 0 decides), so an open spares the zeroing of
    // 600 bytes.
#if DUV_SCAN_BYTES
    alignas(64) std::array<char, scan_slack + carry_room + block_size + scan_slack> storage;
#else
    alignas(64) std::array<char, scan_slack + carry_room + block_size + scan_slack> storage{};
#endif
    int count = 0;  // input: valid bytes; output: bytes waiting to be written
    int next = 0;   // input: the next byte to hand out; below 0 in the room before the block
    std::int64_t block_start = 0;  // input: where in the file block()[0] lies
    bool more_data = true;
    std::string path;        // the full path, for the already-open check
    file_status identity{};  // the file the path named at open
    bool has_identity = false;
    rewrite written;         // output and append: how the file is written
    // The rewrite is being begun (an append's copy, say): a stop meanwhile
    // drops the channel, so that nothing half-made is renamed or reported.
    bool beginning = false;

    char* block() { return storage.data() + scan_slack + carry_room; }
};

// Channel n in slot n; slot 0 is never used.
extern std::array<std::unique_ptr<channel_state>, max_channel + 1> channels;

inline bool valid_number(int channel) { return channel >= 1 && channel <= max_channel; }

// The channel's state, or nullptr when the number is out of range or no file is open on it.
inline channel_state* find_channel(int channel) { return valid_number(channel) ? channels[channel].get() : nullptr; }

// The open channel; error 52 when there is none.
channel_state& open_channel(int channel, where at);

// The next block of an input channel into its buffer; false at the end of
// the file, which ends the channel's data.
bool fill_block(channel_state& ch, where at);

// One byte of an input channel, or -1 at the end of its data.
inline int read_byte(int channel, where at)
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

inline void put_back(int channel) { --channels[channel]->next; }
