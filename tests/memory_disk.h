// What the in-memory platform's disk holds for sure, beside what the
// program sees: the durable state, and the operations still pending in the
// order they were made.
//
// A kill -9 keeps every byte that was written; a power cut keeps only what
// reached the disk. Each write and truncate of a file is pending until that
// file's sync; each create, rename and remove in a directory until that
// directory's sync (a rename belongs to the directory it renames into), or
// on DOS until any flush of the disk's buffers. A disk that loses its power may hold the durable state with any of the
// pending operations applied, in their order; one whose source is not
// there in that state (a rename of a name that was never made) is skipped.
//
// Permission bits are not modelled as pending: every state has them as the
// program last set them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct durable_state {
    // Directories by inode: their entries, name to inode.
    std::map<std::uint64_t, std::map<std::string, std::uint64_t>> directories;
    std::map<std::uint64_t, std::string> files;  // file inode to bytes
};

struct pending_operation {
    enum kind_t { write, truncate, create, rename, remove } kind = write;
    std::uint64_t owner = 0;      // the file or directory whose sync makes it durable
    std::uint64_t inode = 0;      // write, truncate: the file; create: the new entry's
    std::int64_t offset = 0;      // write: where; truncate: the new size
    std::string bytes;            // write
    std::uint64_t directory = 0;  // create, remove, rename: the directory of `name`
    std::string name;
    std::uint64_t to_directory = 0;  // rename
    std::string to_name;
};

pending_operation written(std::uint64_t file, std::int64_t offset, std::string bytes);
pending_operation truncated(std::uint64_t file, std::int64_t size);
pending_operation created(std::uint64_t directory, std::string name, std::uint64_t inode);
pending_operation renamed(std::uint64_t directory, std::string name, std::uint64_t to_directory,
                          std::string to_name);
pending_operation removed(std::uint64_t directory, std::string name);

// Applies one operation to a state, or skips it where its source is absent.
void apply(durable_state& state, const pending_operation& operation);

struct memory_disk {
    durable_state durable;
    std::vector<pending_operation> pending;

    // Makes the pending operations of one file or directory durable, in
    // their order; false when it had none.
    bool sync(std::uint64_t owner);
    // Makes every pending create, rename and remove durable, in their order,
    // as DOS's flush of the disk's buffers does; false when there were none.
    bool sync_directories();

    // Every state that the disk may hold after a power cut now, each given
    // to `visit` once: the durable state with every subset of the pending
    // operations applied when there are at most `all_subsets_up_to` of
    // them; else with none, with each one alone, and with all.
    static constexpr std::size_t all_subsets_up_to = 12;
    void for_each_power_cut_state(const std::function<void(const durable_state&)>& visit) const;

private:
    bool sync_where(const std::function<bool(const pending_operation&)>& synced);
};
