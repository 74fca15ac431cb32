// Channels: the numbered files of a run and the buffered writer.
//
// A channel (1 to 255) holds one open file in one mode. It reads and writes
// through its own 512-byte buffer: a read fetches up to 512 bytes, and a
// write happens only when the buffer is full or the channel is closed. A
// channel opened for output or append writes through the replacement writer,
// so that its file is renamed into place only when it is whole; where a
// rename cannot replace, each name is first recovered from a rewrite that a
// stop broke off, once a run, at its first open. Its operations are the ones
// that line_file.h declares; reading lines is in line_reader.cpp.
#include "line_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channels.h"
#include "failure_table.h"
#include "locks.h"
#include "names.h"
#include "platform.h"
#include "replacement.h"
#include "run_time_error.h"

constexpr unsigned new_file_permissions = 0666;

std::array<std::unique_ptr<channel_state>, max_channel + 1> channels;

namespace {
// No channel above it has been opened since the files were last forgotten:
// closing them all looks no further.
int highest_opened = 0;
}  // namespace

channel_state& open_channel(int channel, where at)
{
    if (!valid_number(channel) || !channels[channel])
        raise_error(error_bad_file_name_or_number, at);
    return *channels[channel];
}

bool fill_block(channel_state& ch, where at)
{
    std::size_t got = 0;
    if (int number = error_for(os().read(ch.handle, ch.block(), block_size, got), failure_site::read, ch.mode))
        raise_error(number, at);
    if (got == 0) {
        ch.more_data = false;
        return false;
    }
    ch.block_start += ch.count;
    ch.count = static_cast<int>(got);
    ch.next = 0;
    return true;
}

namespace {

bool statement_open = false;
// The full paths recovered in this run: each name once, at its first open.
std::vector<std::string> recovered;

// Where a rename cannot replace, the name is made whole before the run
// first opens it; the program holds the lock that guards it by then.
// A path that its caller gives up is moved into the list, not copied.
template <typename path_type>
void recover_once(path_type&& path, file_mode mode, where at)
{
    if (os().rename_replaces() || std::find(recovered.begin(), recovered.end(), path) != recovered.end())
        return;
    // A run recovers a few names: room for them at once, not grown name by name.
    if (recovered.capacity() == 0)
        recovered.reserve(4);
    recovered.push_back(std::forward<path_type>(path));
    if (int number = recover_replacement(recovered.back(), mode))
        raise_error(number, at);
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
    if (ch.written.dropped) {
        ch.count = 0;  // a reset of a file that changed since it was read: the file stays
        return;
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
        if (int number = flush_made_name(path, mode))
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
    has_status = os().handle_identity(handle, status) == failure::none;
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
    // The name's path and the channel's state are the memory an open takes.
    allocation_site site(error_out_of_memory, at);
    completed_name completed = complete(name);
    if (completed.error)
        raise_error(completed.error, at);
    if (!valid_number(channel))
        raise_error(error_bad_file_name_or_number, at);
    if (channels[channel])
        raise_error(error_file_already_open, at);
    if (completed.device)
        raise_error(error_device_unavailable, at);
    recover_once(completed.path, mode, at);

    // Opening the name for reading or writing changes nothing in it, so the
    // already-open check can be made on the file that the open found.
    file_status identity;
    bool has_identity = false;
    int handle = open_name(completed.path, mode, identity, has_identity, at);
    if (mode != file_mode::input) {
        for (int number = 1; number <= highest_opened; ++number) {
            const channel_state* other = channels[number].get();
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

    // Every member has its initializer: the state is not zeroed first as a whole.
    std::unique_ptr<channel_state> state(new channel_state);
    state->mode = mode;
    state->identity = identity;
    state->has_identity = has_identity;
    state->handle = handle;
    channel_state& ch = *state;
    channels[channel] = std::move(state);
    highest_opened = std::max(highest_opened, channel);

    ch.beginning = true;
    int number = mode == file_mode::input
                     ? 0
                     : begin_rewrite(completed, has_identity ? &identity : nullptr, mode, ch.handle, ch.written);
    ch.beginning = false;
    if (number)
        fail_channel(channel, number, at);
    ch.path = std::move(completed.path);  // the rewrite has its own copies by now
}

void recover_file(std::string_view name, where at)
{
    if (os().rename_replaces())
        return;
    allocation_site site(error_out_of_memory, at);
    recover_once(complete_name(name, at), file_mode::output, at);
}

void recover_file_under_lock(std::string_view name, std::string_view lock, where at)
{
    if (os().rename_replaces())
        return;
    allocation_site site(error_out_of_memory, at);
    // Only the leading ".." are completed, which looks nothing up; the rest
    // is taken as given.
    std::string_view rest = name;
    std::size_t ups = 0;
    while (rest.size() >= 3 && rest[0] == '.' && rest[1] == '.' && rest[2] == '/') {
        rest.remove_prefix(3);
        ++ups;
    }
    std::string start = ".";
    for (std::size_t k = 0; k < ups; ++k)
        start += k == 0 ? "." : "/..";
    completed_name from = complete(start);
    if (from.error || from.device)
        return;
    // A root ("/", "/C:/") ends in its separator already.
    std::string path = std::move(from.path);
    if (path.back() != '/')
        path += '/';
    path.append(rest);
    if (os().no_new_file_beside(path))
        return;
    std::string new_path = new_file_path(path);
    file_status status;
    if (os().status(new_path, false, status) != failure::none)
        return;
    take_lock(lock, at);
    recover_once(complete_name(name, at), file_mode::output, at);
    let_go_lock(lock);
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

bool stands_before_append(std::string_view name, std::string_view bytes, where at)
{
    allocation_site site(error_out_of_memory, at);
    completed_name completed = complete(name);
    if (completed.error)
        raise_error(completed.error, at);
    if (completed.device)
        raise_error(error_device_unavailable, at);
    recover_once(completed.path, file_mode::append, at);
    int handle = -1;
    failure opened = os().open(completed.path, open_how::read, 0, handle);
    if (opened == failure::not_found)
        return false;  // the append makes the file
    if (int number = error_for(opened, failure_site::open, file_mode::input))
        raise_error(number, at);
    std::int64_t position = 0, at_start = 0;
    int number = append_position(handle, position);
    auto size = static_cast<std::int64_t>(bytes.size());
    bool same = false;
    if (number == 0 && position >= size) {
        number = error_for(os().seek(handle, position - size, false, at_start), failure_site::seek,
                           file_mode::input);
        std::string before(bytes.size(), '\0');
        std::size_t have = 0;
        while (number == 0 && have < before.size()) {
            std::size_t got = 0;
            number = error_for(os().read(handle, before.data() + have, before.size() - have, got),
                               failure_site::read, file_mode::input);
            if (got == 0)
                break;
            have += got;
        }
        same = number == 0 && have == before.size() && before == bytes;
    }
    failure closed = os().close(handle);
    if (number == 0)
        number = error_for(closed, failure_site::close, file_mode::input);
    if (number)
        raise_error(number, at);
    return same;
}

file_stamp stamp_of(int channel, where at)
{
    channel_state& ch = open_channel(channel, at);
    file_stamp stamp;
    file_status status;
    if (os().status(ch.path, true, status) != failure::none)
        return stamp;
    allocation_site site(error_out_of_memory, at);
    stamp.path = ch.path;
    stamp.size = status.size;
    stamp.modified = status.modified;
    return stamp;
}

void replace_only_unchanged(int channel, const file_stamp& read, where at)
{
    channel_state& ch = open_channel(channel, at);
    if (ch.mode == file_mode::input)
        raise_error(error_bad_file_mode, at);
    if (read.path.empty())
        return;
    allocation_site site(error_out_of_memory, at);
    ch.written.only_unchanged = true;
    ch.written.read_path = read.path;
    ch.written.read_as.size = read.size;
    ch.written.read_as.modified = read.modified;
}

namespace {

// The channel that a write goes to: open, and not for input.
channel_state& output_channel(int channel, where at)
{
    channel_state& ch = open_channel(channel, at);
    if (ch.mode == file_mode::input)
        raise_error(error_bad_file_mode, at);
    return ch;
}

void put_text(channel_state& ch, int channel, std::string_view text, where at)
{
    while (!text.empty()) {
        if (ch.count == block_size)
            block_write(channel, at);
        std::size_t room = std::min(text.size(), static_cast<std::size_t>(block_size - ch.count));
        std::copy_n(text.data(), room, ch.block() + ch.count);
        ch.count += static_cast<int>(room);
        text.remove_prefix(room);
    }
}

}  // namespace

void write_text(int channel, std::string_view text, where at)
{
    channel_state& ch = output_channel(channel, at);
    statement_open = true;
    put_text(ch, channel, text, at);
}

void write_line(int channel, std::string_view text, where at)
{
    channel_state& ch = output_channel(channel, at);
    if (text.size() + 2 <= static_cast<std::size_t>(block_size - ch.count)) {
        // The line and its end fit in the block, as nearly every one does: one copy.
        char* to = ch.block() + ch.count;
        std::memcpy(to, text.data(), text.size());
        to[text.size()] = '\r';
        to[text.size() + 1] = '\n';
        ch.count += static_cast<int>(text.size() + 2);
        statement_open = false;
        return;
    }
    statement_open = true;
    put_text(ch, channel, text, at);
    // The line end goes straight into the block where it has room.
    if (ch.count <= block_size - 2) {
        ch.block()[ch.count++] = '\r';
        ch.block()[ch.count++] = '\n';
    } else {
        put_text(ch, channel, "\r\n", at);
    }
    statement_open = false;
}

void end_statement() { statement_open = false; }

void close_file(int channel, where at)
{
    if (!valid_number(channel) || !channels[channel])
        return;
    if (channels[channel]->beginning) {
        drop_channel(channel);
        return;
    }
    finish_close(channel, at);
}

void close_all(where at)
{
    for (int channel = 1; channel <= highest_opened; ++channel)
        if (channels[channel])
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
    highest_opened = 0;
    recovered.clear();
    forget_locks();
    statement_open = false;
}

