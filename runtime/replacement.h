// The replacement writer: how a file opened for output or append is
// written so that its name always holds the old contents or the whole new
// ones.
//
// The new contents go into a new file beside the name (".NAME.EXT.new", a
// name that no channel can open; "NAME.$XT" where names are 8.3), which is
// flushed to the disk, closed and renamed over the name at close. A file
// with several hard links, or in a directory that takes no new file, is
// written in place instead, the old way: output cuts it to length 0 at the
// first block write.
//
// Where a rename refuses an existing name (DOS), the name is removed first,
// with the disk's buffers flushed between the steps, so that after a stop or
// a power cut at any point the new file is whole wherever the name is
// missing; `recover_replacement` then puts it in place, and removes a new
// file found beside its name, at the name's first open in the next run.
//
// The new file gets the old one's permissions, and its owner and group
// where the process may give them (root, or the file's owner within its own
// groups); else it stays the writer's, as a plain new file would.
//
// Each step gives 0 or the run-time error it failed with; the channel that
// owns the write stops the program and drops the handle and the new file.
#pragma once

#include <string>

#include "file_mode.h"
#include "names.h"
#include "platform.h"

// A rewrite whose new file could not be given the old file's owner and
// group: the name is now the writer's file.
struct owner_change {
    std::string path;  // the name replaced
    unsigned old_owner = 0, old_group = 0;
    unsigned new_owner = 0, new_group = 0;
};

struct rewrite {
    bool beside = false;       // a new file beside the name, not yet renamed over it
    bool cut_pending = false;  // in place, output: cut to length 0 at the first block write
    std::string new_path;      // the new file
    std::string target;        // the name it replaces: a symbolic link's file, not the link
    bool owner_lost = false;   // the new file has another owner or group than the old one
    owner_change change;
    // A reset of a file that the run read: the name is replaced only while
    // it still has the size and modification time it had then; once it has
    // changed (the host added a record), the new contents are dropped.
    bool only_unchanged = false;
    std::string read_path;     // the name as it was read
    file_status read_as;
    bool dropped = false;      // the name had changed: nothing more is written
};

// Who is told of an owner change once its rename is done: duv tells the
// sysop; the programs have nobody to tell.
void tell_owner_changes_to(void (*tell)(const owner_change& change));

// Starts the rewrite of the file that `handle` has open for `mode`, which
// `identity` describes when it is known. Afterwards `handle` is the one to
// write through: the new file's, the old one closed, or the old one itself,
// placed at the append position.
int begin_rewrite(const completed_name& name, const file_status* identity, file_mode mode,
                  int& handle, rewrite& how);
// Whether the name of a reset has changed since it was read; if so the
// rewrite is dropped (its new file goes). Asked after every wait and right
// before the replace or the first cut in place.
bool drop_if_changed(rewrite& how);
// Where an append to the file that `handle` has open writes: its first 0x1A
// in its last 128 bytes, else its end. Gives 0 or the error.
int append_position(int handle, std::int64_t& position);
// In place, before the first block goes out: the old contents are cut.
int cut_in_place(int handle, rewrite& how, file_mode mode);
// After the last block: the flush, the close (`handle` is -1 afterwards,
// whatever the close gave), the rename and the flush of its directory.
int finish_rewrite(int& handle, rewrite& how, file_mode mode);
// A rewrite given up: the new file goes and the name keeps its old
// contents; once the name has been removed for the rename, the new file
// is its only copy and stays.
void abandon_rewrite(rewrite& how);
// Where a rename cannot replace: a new file beside a missing name is put in
// its place, and one beside its name, a leftover, is removed. Gives 0, or the
// error of a step that failed or of a name that could not be looked at;
// `mode` is the channel's, for the table.
int recover_replacement(const std::string& path, file_mode mode);
// The new file that the writer makes beside `path`, in its directory.
std::string new_file_path(const std::string& path);
// A name that does not exist yet was made empty for a rewrite; where the
// rename cannot replace, its entry reaches the disk before the new file's.
int flush_made_name(const std::string& path, file_mode mode);
