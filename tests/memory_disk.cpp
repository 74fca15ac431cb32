// The durable state of the in-memory disk, its pending operations, and the
// states that a power cut may leave.
#include "memory_disk.h"

// Describes each change to a file or directory as a record, and works out what a set of such
// records leaves on the disk. The builders set `owner`, which decides the sync that later picks a
// record up. `apply` replays one record on a state. `sync_where` uses it to fold the chosen
// records into `durable`, while `for_each_power_cut_state` replays selections of them on copies
// and leaves the disk itself alone. Both go through `pending` from front to back, so its order
// must stay the order of the changes.
pending_operation written(std::uint64_t file, std::int64_t offset, std::string bytes)
{
    pending_operation operation;
    operation.kind = pending_operation::write;
    operation.owner = operation.inode = file;
    operation.offset = offset;
    operation.bytes = std::move(bytes);
    return operation;
}

pending_operation truncated(std::uint64_t file, std::int64_t size)
{
    pending_operation operation;
    operation.kind = pending_operation::truncate;
    operation.owner = operation.inode = file;
    operation.offset = size;
    return operation;
}

pending_operation created(std::uint64_t directory, std::string name, std::uint64_t inode)
{
    pending_operation operation;
    operation.kind = pending_operation::create;
    operation.owner = operation.directory = directory;
    operation.name = std::move(name);
    operation.inode = inode;
    return operation;
}

pending_operation renamed(std::uint64_t directory, std::string name, std::uint64_t to_directory,
                          std::string to_name)
{
    pending_operation operation;
    operation.kind = pending_operation::rename;
    operation.owner = operation.to_directory = to_directory;
    operation.directory = directory;
    operation.name = std::move(name);
    operation.to_name = std::move(to_name);
    return operation;
}

pending_operation removed(std::uint64_t directory, std::string name)
{
    pending_operation operation;
    operation.kind = pending_operation::remove;
    operation.owner = operation.directory = directory;
    operation.name = std::move(name);
    return operation;
}

void apply(durable_state& state, const pending_operation& operation)
{
    switch (operation.kind) {
    case pending_operation::write: {
        // The bytes belong to the file whether or not a name reaches it yet.
        std::string& data = state.files[operation.inode];
        std::size_t at = static_cast<std::size_t>(operation.offset);
        // Growing first keeps `replace` in range, as it throws for a start past the end. Three
        // bytes at offset 5 of a 2-byte file resize it to 8, with zeros in bytes 2 to 4, then fill
        // bytes 5 to 7. Such a gap also arises when an earlier write is left out of the state.
        if (data.size() < at + operation.bytes.size())
            data.resize(at + operation.bytes.size());
        data.replace(at, operation.bytes.size(), operation.bytes);
        break;
    }
    case pending_operation::truncate:
        state.files[operation.inode].resize(static_cast<std::size_t>(operation.offset));
        break;
    case pending_operation::create: {
        // `find` keeps an absent directory from being added to the state. Only the name is entered
        // here: if none of the file's writes is applied, the name leads to an inode without an
        // entry in `files`.
        auto directory = state.directories.find(operation.directory);
        if (directory != state.directories.end())
            directory->second[operation.name] = operation.inode;
        break;
    }
    case pending_operation::rename: {
        auto from = state.directories.find(operation.directory);
        auto to = state.directories.find(operation.to_directory);
        if (from == state.directories.end() || to == state.directories.end())
            break;
        auto entry = from->second.find(operation.name);
        if (entry == from->second.end())
            break;
        // The inode is copied out because `erase` invalidates `entry`. Erasing before the new name
        // is set also keeps the entry when both names are the same.
        std::uint64_t inode = entry->second;
        from->second.erase(entry);
        to->second[operation.to_name] = inode;
        break;
    }
    case pending_operation::remove: {
        auto directory = state.directories.find(operation.directory);
        if (directory != state.directories.end())
            directory->second.erase(operation.name);
        break;
    }
    }
}

bool memory_disk::sync(std::uint64_t owner)
{
    return sync_where([owner](const pending_operation& operation) { return operation.owner == owner; });
}

bool memory_disk::sync_directories()
{
    return sync_where([](const pending_operation& operation) {
        return operation.kind != pending_operation::write && operation.kind != pending_operation::truncate;
    });
}

bool memory_disk::sync_where(const std::function<bool(const pending_operation&)>& synced)
{
    bool any = false;
    std::vector<pending_operation> still;
    for (pending_operation& operation : pending) {
        if (synced(operation)) {
            apply(durable, operation);
            any = true;
        } else {
            // The operations left over keep their relative order, which later syncs and power cuts
            // rely on.
            still.push_back(std::move(operation));
        }
    }
    pending.swap(still);
    return any;
}

void memory_disk::for_each_power_cut_state(const std::function<void(const durable_state&)>& visit) const
{
    auto with = [&](const std::function<bool(std::size_t)>& applied) {
        durable_state state = durable;
        for (std::size_t k = 0; k < pending.size(); ++k)
            if (applied(k))
                apply(state, pending[k]);
        visit(state);
    };
    std::size_t count = pending.size();
    if (count <= all_subsets_up_to) {
        // Bit k of `subset` decides whether pending[k] is applied: 3 pending operations give 8
        // subsets, and subset 5, binary 101, applies the first and the third.
        for (std::uint32_t subset = 0; subset < (1u << count); ++subset)
            with([subset](std::size_t k) { return (subset >> k & 1u) != 0; });
        return;
    }
    // 13 pending operations would have 8192 subsets; from here on they give 15 states: none, 13
    // with a single one, and all.
    with([](std::size_t) { return false; });
    for (std::size_t alone = 0; alone < count; ++alone)
        with([alone](std::size_t k) { return k == alone; });
    with([](std::size_t) { return true; });
}
