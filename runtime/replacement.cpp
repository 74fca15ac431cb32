// The replacement writer: the new file beside the name, the copy of the old
// contents for an append, the flush, the rename (or, where a rename cannot
// replace, the remove and the rename with the disk's buffers flushed between
// them, and the recovery of a name that a stop left between the two), and
// the in-place road for a file that cannot be replaced.
#include "replacement.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "failure_table.h"
#include "platform.h"
#include "run_time_error.h"

namespace {

constexpr std::int64_t append_scan_length = 128;

void (*owner_change_told)(const owner_change& change) = nullptr;

// The old file's owner and group for the new one, where the process may
// give them; where it may not, the change is kept for the rename to tell.
void keep_owner(int handle, const file_status& old_file, rewrite& how)
{
    if (!old_file.has_owner || os().set_owner(handle, old_file.owner, old_file.group) == failure::none)
        return;
    file_status made;
    if (os().handle_status(handle, made) != failure::none || !made.has_owner)
        return;
    if (made.owner == old_file.owner && made.group == old_file.group)
        return;
    how.owner_lost = true;
    how.change = {how.target, old_file.owner, old_file.group, made.owner, made.group};
}

void tell_owner_change(rewrite& how)
{
    if (how.owner_lost && owner_change_told)
        owner_change_told(how.change);
    how.owner_lost = false;
}

// Copies the old contents of `from` into the new file: 0, or the error. The
// block is on the heap: where the stack is a few KB, no frame may be large.
int copy_contents(int from, int to)
{
    std::size_t size = os().copy_block_size();
    std::unique_ptr<char[]> block(new char[size]);
    for (;;) {
        std::size_t got = 0;
        if (int number = error_for(os().read(from, block.get(), size, got), failure_site::read,
                                   file_mode::append))
            return number;
        if (got == 0)
            return 0;
        std::size_t put = 0;
        if (int number =
                error_for(os().write(to, block.get(), got, put), failure_site::write, file_mode::append))
            return number;
        if (put != got)
            return error_disk_full;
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

}  // namespace

int append_position(int handle, std::int64_t& position) { return find_append_position(handle, position); }

namespace {

// Places an append at the end of the old contents that `from` holds.
int seek_to_append_position(int from, int to, file_mode mode)
{
    std::int64_t position = 0, at_position = 0;
    if (int scan = find_append_position(from, position))
        return scan;
    return error_for(os().seek(to, position, false, at_position), failure_site::seek, mode);
}

// Opens the new file beside the name; false where the file must be written in place.
bool open_new_file(const completed_name& name, const file_status* identity, int& handle, rewrite& how)
{
    if (!identity || identity->links > 1)
        return false;
    // A symbolic link stays; the file it points to is the one replaced.
    std::string target = name.path;
    if (os().has_links()) {
        file_status name_status = name.entry;
        bool looked = name.entry_known || os().status(name.path, false, name_status) == failure::none;
        if (looked && name_status.is_link && os().resolve_links(name.path, target) != failure::none)
            target = name.path;
    }
    std::string new_path = new_file_path(target);
    if (os().open(new_path, open_how::replace, identity->permissions, handle) != failure::none)
        return false;
    how.beside = true;
    how.new_path = std::move(new_path);
    how.target = std::move(target);
    how.owner_lost = false;
    // Owner first: a change of owner clears the set-user and set-group bits.
    keep_owner(handle, *identity, how);
    // The umask may have cut bits that the old file had.
    os().set_permissions(handle, identity->permissions);
    return true;
}

}  // namespace

int begin_rewrite(const completed_name& name, const file_status* identity, file_mode mode,
                  int& handle, rewrite& how)
{
    int old_handle = handle;
    if (open_new_file(name, identity, handle, how)) {
        int number = 0;
        if (mode == file_mode::append) {
            number = copy_contents(old_handle, handle);
            if (number == 0)
                number = seek_to_append_position(old_handle, handle, mode);
        }
        os().close(old_handle);
        return number;
    }
    // In place: output is cut at its first block write, append goes at its position.
    if (mode == file_mode::output) {
        how.cut_pending = true;
        return 0;
    }
    return seek_to_append_position(handle, handle, mode);
}

namespace {

// Marks the rewrite dropped once its name differs from what was read. A
// name that is gone or cannot be looked at is no file that the host rewrote.
bool name_changed(void* rewrite_of)
{
    rewrite& how = *static_cast<rewrite*>(rewrite_of);
    if (how.only_unchanged && !how.dropped) {
        file_status now;
        how.dropped = os().status(how.read_path, true, now) == failure::none &&
                      (now.size != how.read_as.size || now.modified != how.read_as.modified);
    }
    return how.dropped;
}

}  // namespace

bool drop_if_changed(rewrite& how)
{
    if (!name_changed(&how))
        return false;
    abandon_rewrite(how);
    return true;
}

int cut_in_place(int handle, rewrite& how, file_mode mode)
{
    how.cut_pending = false;
    if (drop_if_changed(how))
        return 0;
    std::int64_t position;
    if (int number = error_for(os().seek(handle, 0, false, position), failure_site::seek, mode))
        return number;
    return error_for(os().truncate(handle, 0), failure_site::write, mode);
}

namespace {

bool name_is_there(const std::string& path)
{
    file_status status;
    return os().status(path, false, status) == failure::none;
}

// The disk's buffers flushed, where every directory operation goes to the
// disk only so.
int flush_directory_itself(const std::string& directory, file_mode mode)
{
    return error_for(os().sync_directory(directory), failure_site::flush, mode);
}

int flush_directory(const std::string& path, file_mode mode) { return flush_directory_itself(directory_of(path), mode); }

// Where a rename refuses an existing name: the new file, flushed and closed,
// goes in its name's place in steps that a power cut can stop anywhere.
int replace_by_steps(rewrite& how, file_mode mode)
{
    const std::string directory = directory_of(how.target);  // made once for its three flushes
    // The new file's entry is on the disk before the name goes, so that a
    // new file without its name is always whole.
    if (int number = flush_directory_itself(directory, mode))
        return number;
    failure removed = os().remove(how.target);
    // A name already gone is as good as removed. A remove that failed may
    // still have been done: the new file stays unless the name is there.
    if (removed != failure::none && removed != failure::not_found) {
        how.beside = name_is_there(how.target);
        return error_for(removed, failure_site::rename, mode);
    }
    // From here on the new file is the only copy: nothing removes it.
    how.beside = false;
    if (int number = flush_directory_itself(directory, mode))
        return number;
    failure renamed = os().rename(how.new_path, how.target);
    // A name that came back meanwhile is a file that the host wrote after
    // this run's: it stays as written, and the new file is a leftover that
    // the next run removes.
    if (renamed != failure::none && !name_is_there(how.target))
        return error_for(renamed, failure_site::rename, mode);
    return flush_directory_itself(directory, mode);
}

}  // namespace

int finish_rewrite(int& handle, rewrite& how, file_mode mode)
{
    std::int64_t end;
    if (int number = error_for(os().seek(handle, 0, true, end), failure_site::seek, mode))
        return number;
    // In place as well: a run that ends normally has its bytes on the disk.
    if (int number = error_for(os().sync(handle), failure_site::flush, mode))
        return number;
    int closing = handle;
    handle = -1;
    if (int number = error_for(os().close(closing), failure_site::close, mode))
        return number;
    if (!how.beside)
        return 0;
    if (!os().rename_replaces()) {
        if (drop_if_changed(how))
            return 0;
        int number = replace_by_steps(how, mode);
        if (number == 0)
            tell_owner_change(how);
        return number;
    }
    // Right before the replace (and, where the rename waits, after each of
    // its waits) a reset looks whether its name changed since it was read.
    failure renamed = how.only_unchanged ? os().rename_unless(how.new_path, how.target, name_changed, &how)
                                         : os().rename(how.new_path, how.target);
    if (int number = error_for(renamed, failure_site::rename, mode))
        return number;
    if (how.dropped) {
        abandon_rewrite(how);  // changed during the rename's wait: nothing was renamed
        return 0;
    }
    how.beside = false;
    tell_owner_change(how);
    // The rename is what makes the new contents the file's; it goes to the disk too.
    return error_for(os().sync_directory(directory_of(how.target)), failure_site::flush, mode);
}

void tell_owner_changes_to(void (*tell)(const owner_change& change)) { owner_change_told = tell; }

void abandon_rewrite(rewrite& how)
{
    how.owner_lost = false;
    if (how.beside)
        os().remove(how.new_path);
    how.beside = false;
}

std::string new_file_path(const std::string& path)
{
    // The directory's part is looked for once, and the path made in one string.
    std::size_t slash = path.rfind('/');
    std::string base = os().new_file_base(path.substr(slash + 1));  // npos + 1: the whole path
    std::string made;
    if (slash == 0 || slash == std::string::npos) {
        made = "//";
    } else {
        made.reserve(slash + 1 + base.size());
        made.assign(path, 0, slash + 1);
    }
    made += base;
    return made;
}

int recover_replacement(const std::string& path, file_mode mode)
{
    // Whatever cannot be looked at or done stops the run: the name opened
    // without its new file in place would lose the new contents. Where no
    // new file is there, which is nearly always, one look settles it.
    if (os().no_new_file_beside(path))
        return 0;
    std::string new_path = new_file_path(path);
    file_status new_file;
    failure kind = os().status(new_path, false, new_file);
    if (kind == failure::not_found || kind == failure::path_not_found)
        return 0;
    if (kind != failure::none)
        return error_for(kind, failure_site::open, mode);
    if (new_file.is_directory)
        return 0;
    file_status name;
    failure looked = os().status(path, false, name);
    if (looked == failure::none) {
        // Beside its name the new file may be torn: the name holds the old
        // contents, or a file that the host wrote after the rewrite.
        failure removed = os().remove(new_path);
        if (removed != failure::none && removed != failure::not_found)
            return error_for(removed, failure_site::rename, mode);
        return flush_directory(path, mode);
    }
    if (looked != failure::not_found)
        return error_for(looked, failure_site::open, mode);
    // The name goes only once the new file is whole on the disk.
    failure renamed = os().rename(new_path, path);
    if (renamed != failure::none && !name_is_there(path))
        return error_for(renamed, failure_site::rename, mode);
    return flush_directory(path, mode);
}

int flush_made_name(const std::string& path, file_mode mode)
{
    return os().rename_replaces() ? 0 : flush_directory(path, mode);
}
