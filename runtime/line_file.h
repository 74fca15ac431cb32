// Numbered text files, read and written line by line.
//
// A program opens a file on a channel (1 to 255) in one mode, reads lines
// or writes text and line ends through the channel's 512-byte buffer, and
// closes it. Input lines end at CR (a following LF is consumed with it); a
// lone LF, and a CR straight after an LF, are data; NUL bytes are dropped;
// the byte 0x1A ends the data where it stands. Output lines end in CR LF.
//
// A file written in output or append mode is built in a new file beside it
// and renamed over the name only when it is whole and on the disk, so the
// name always holds the old contents or the whole new ones. Where a rename
// cannot replace (DOS), a run that stopped between removing the name and
// the rename leaves the new file alone: the next run's first open of the
// name puts it in place.
//
// Every failure stops the program through `raise_error`, located at the
// caller's call. The names that `open_file` completes and the run's locks
// are declared in names.h and locks.h, which come with this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "file_mode.h"
#include "locks.h"
#include "names.h"
#include "strings.h"
#include "where.h"

// The longest line that read_line takes; a longer one is error 5.
inline constexpr std::size_t longest_line_read = 32766;

void open_file(std::string_view name, int channel, file_mode mode, where at = where::current());
bool at_end(int channel, where at = where::current());
void read_line(int channel, std::string& variable, where at = where::current());
// A line read as read_line reads it, every rule and error the same, and
// dropped: it takes no string space, so a line too long for it is no error.
void skip_line(int channel, where at = where::current());
// The channel read to its end in records of `record.size()` lines, the end
// tested only before each record, just as
//     while (!at_end(channel)) for (std::string& line : record) read_line(channel, line);
// reads it, every rule and every error included (a short last record is
// error 62); `record` then holds the last record, and is left as it was
// when there is none. The lines of the records before it are only scanned
// for their ends, by the same rules, and counted: a line there too long for
// a string is passed over, not an error, so that the record that the host
// appends next is taken. The last record's own lines (or a short last
// group's, before its error 62) are read with their errors. Returns how
// many records were read.
long long read_records(int channel, std::span<std::string> record, where at = where::current());
// A file that a run reads and then resets: its size and modification time
// as the run began to read it. `path` is empty where they are not known.
struct file_stamp {
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified = 0;
};
// Taken right after the open of an input channel, before its first read.
file_stamp stamp_of(int channel, where at = where::current());
// On a channel just opened for output over the file that `read` stamps:
// its new contents replace the name only while the name is as it was read.
// A file that changed meanwhile (another caller's record appended, or the
// whole file rewritten) stays as it is, for the next run to take; the
// channel's writes and close then do nothing. Checked after every wait and
// right before the replace (or the first cut of a file written in place).
void replace_only_unchanged(int channel, const file_stamp& read, where at = where::current());
// Whether `bytes` stand right before the place where an append to the file
// would write (its first 0x1A in its last 128 bytes, else its end), as after
// a run that was cut off between its append and what came next. False for
// a missing file; a failure stops the run as the append's would.
bool stands_before_append(std::string_view name, std::string_view bytes, where at = where::current());
void write_text(int channel, std::string_view text, where at = where::current());
void write_line(int channel, std::string_view text, where at = where::current());
void end_statement();
void close_file(int channel, where at = where::current());
void close_all(where at = where::current());
// Makes a name whole now, as its first open in the run would: a new file
// that a stopped rewrite left without its name takes the name's place, one
// left beside its name is removed. Nothing where a rename replaces. For the
// files a program's lock guards, right after the lock, also in a run that
// ends before it opens them.
void recover_file(std::string_view name, where at = where::current());

// The same for a file that another lock guards (the host's menu file, under
// the menu's lock), at the start of every run: where a rename cannot
// replace and a stopped rewrite left the name's new file, the lock is taken,
// the name made whole and the lock let go. Where no new file is there, as
// nearly always, it costs one look-up: `name` is "../DIR/NAME.EXT" or
// "NAME.EXT", in the letter case that the directory stores.
void recover_file_under_lock(std::string_view name, std::string_view lock, where at = where::current());

// For the frame: does any channel still hold a file? And, for reset_runtime,
// forgetting every channel and lock without a platform call.
bool any_channel_open();
void forget_files();
