// The reader of a JAM message base, the one an echo area's tosser keeps.
//
// A base is four files beside one stem: `.jhr` headers (a 1024-byte base
// header, then each message's header and subfields), `.jdt` texts, `.jdx`
// the index (8 bytes a message: a CRC and the header's offset), `.jlr`
// last-read (not used). Record i of `.jdx` is message BaseMsgNum + i; the
// base's size is told by `.jdx` alone, since tossers have been seen to
// write garbage into the header's counters. Every length and offset is
// checked against its file before it is used, and a message over 64 KB is
// never loaded: such a message is handed on as damaged or too large, and
// the reading goes on.
//
// The whole reading happens under a shared lock on byte 0 of `.jhr`, the
// byte a tosser locks for writing while it changes the base, so that a
// toss in progress is never read half written. `.jhr` is opened once: on
// POSIX closing any handle of the file would drop the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net_files.h"

inline constexpr std::size_t jam_message_limit = 65536;
inline constexpr int jam_lock_wait_ms = 10000;

struct jam_message {
    std::uint32_t number = 0;  // BaseMsgNum + its index record
    std::uint32_t date = 0;    // DateWritten
    std::string from, to, subject, msgid;
    std::string chrs;          // the value of the CHRS kludge, "" without one
    std::string text;          // CR-separated lines
};

enum class jam_outcome { message, damaged, too_large };

struct jam_base {
    std::string shown;         // the stem, for messages
    seam_file headers, texts, index;
    std::int64_t headers_size = 0, texts_size = 0;
    std::uint32_t base_number = 1;  // BaseMsgNum: the number of index record 0
    std::uint32_t records = 0;      // size(.jdx) / 8
    bool missing = false;           // none of its files is there yet
};

// Opens the base and takes the lock, waiting up to 10 seconds for it. A
// base none of whose files is there yet, in a directory that is, has no
// messages: a tosser makes it with the first message into its area. A base
// that cannot be read at all (a directory or a file of it missing, no JAM
// signature, held past the wait) is a failure naming it.
void open_jam_base(const std::string& stem, jam_base& base);
// Index records [first, records) in their order, each message that is
// there (not deleted, not an empty record) handed to `each`.
void read_jam_messages(jam_base& base, std::uint32_t first,
                       const std::function<void(jam_outcome, const jam_message&)>& each);
