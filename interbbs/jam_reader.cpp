// The JAM base reader.
#include "jam_reader.h"

#include <string_view>

#include "little_endian.h"
#include "net_failure.h"

namespace {

// Message headers lie behind this block, so read_message takes an offset below 1024 as damage.
constexpr std::int64_t base_header_size = 1024;
constexpr std::size_t message_header_size = 76;
constexpr std::uint32_t deleted = 0x80000000u;

enum subfield_id : std::uint16_t {
    sender_name = 2,
    receiver_name = 3,
    msgid_id = 4,
    subject_id = 6,
    ftn_kludge = 2000,
};

// Does not return, so the code after a failed check in its callers can rely on open handles, known
// sizes and complete reads.
[[noreturn]] void cannot_read(const jam_base& base, const std::string& why)
{
    net_fail("message base " + base.shown + ": " + why + "; nothing changed");
}

// The subfields of one header, checked to fill their length exactly.
bool read_subfields(std::string_view fields, jam_message& message)
{
    // Each subfield is 8 bytes of head, with the id at 0 and the data length at 4, followed by its
    // data: a 21-byte name takes 29 bytes. One to seven bytes left at the end make the header
    // damaged. Where an id repeats, the last one wins, and unknown ids are passed over.
    while (!fields.empty()) {
        if (fields.size() < 8)
            return false;
        std::uint16_t id = u16_at(fields, 0);
        std::uint32_t length = u32_at(fields, 4);
        if (length > fields.size() - 8)
            return false;
        std::string_view data = fields.substr(8, length);
        switch (id) {
        case sender_name: message.from = data; break;
        case receiver_name: message.to = data; break;
        case msgid_id: message.msgid = data; break;
        case subject_id: message.subject = data; break;
        case ftn_kludge:
            if (data.starts_with("CHRS:"))
                message.chrs = data.substr(5);
            break;
        default: break;
        }
        fields.remove_prefix(8 + length);
    }
    return true;
}

// One message by its header's offset.
jam_outcome read_message(jam_base& base, std::uint32_t offset, jam_message& message, bool& present)
{
    // Set before any check, so that a damaged header is still reported; only a deleted message
    // clears it.
    present = true;
    std::string header;
    // The sums are done in 64 bits: in 32 bits, offset 0xFFFFFFFF plus 76 would wrap to 75 and
    // pass as inside the file.
    if (std::int64_t{offset} < base_header_size ||
        std::int64_t{offset} + std::int64_t{message_header_size} > base.headers_size)
        return jam_outcome::damaged;
    if (read_at(base.headers.handle, offset, message_header_size, header) != failure::none)
        return jam_outcome::damaged;
    if (std::string_view(header).substr(0, 4) != std::string_view("JAM\0", 4))
        return jam_outcome::damaged;
    std::uint32_t fields_size = u32_at(header, 8);
    std::uint32_t attribute = u32_at(header, 52);
    std::uint32_t text_offset = u32_at(header, 60), text_size = u32_at(header, 64);
    // Tested before the sizes, so a deleted message whose sizes make no sense is skipped and not
    // reported as damaged.
    if (attribute & deleted) {
        present = false;
        return jam_outcome::message;
    }
    // Sizes that run past either file count as damage even when they are also over the limit; a
    // range that ends exactly at the end of the file is accepted.
    if (std::int64_t{offset} + std::int64_t{message_header_size} + fields_size > base.headers_size ||
        std::int64_t{text_offset} + text_size > base.texts_size)
        return jam_outcome::damaged;
    // The limit covers subfields and text together and is applied before either is read, so a
    // header cannot make the reader load more. The caller then gets a message with little more
    // than its number.
    if (std::uint64_t{fields_size} + text_size > jam_message_limit)
        return jam_outcome::too_large;
    message.date = u32_at(header, 36);
    std::string fields;
    if (read_at(base.headers.handle, std::int64_t{offset} + std::int64_t{message_header_size}, fields_size,
                fields) != failure::none ||
        !read_subfields(fields, message))
        return jam_outcome::damaged;
    if (read_at(base.texts.handle, text_offset, text_size, message.text) != failure::none)
        return jam_outcome::damaged;
    return jam_outcome::message;
}

void open_part(jam_base& base, const std::string& stem, const char* extension, seam_file& file)
{
    std::string path = with_extension(stem, extension);
    // An empty path is how with_extension says that no such file was found.
    if (path.empty())
        cannot_read(base, std::string("there is no ") + extension + " file");
    if (failure kind = os().open(path, open_how::read, 0, file.handle); kind != failure::none)
        cannot_read(base, path + ": " + failure_words(kind));
}

}  // namespace

void open_jam_base(const std::string& stem, jam_base& base)
{
    // Set first, because cannot_read names the base by it in every failure below.
    base.shown = stem;
    // The separator stays on, so "/msg/wall" gives "/msg/" and "/wall" gives "/"; a bare "wall" is
    // looked for in ".".
    std::string directory = stem.find_last_of("/\\") == std::string::npos ? "." : stem.substr(0, stem.find_last_of("/\\") + 1);
    file_status status;
    // A base counts as missing, which is no failure, only if all three files are absent and their
    // directory exists. With one file absent, or a directory that cannot be found, the opens below
    // fail with a message instead.
    if (with_extension(stem, ".jhr").empty() && with_extension(stem, ".jdt").empty() &&
        with_extension(stem, ".jdx").empty() && os().status(directory, true, status) == failure::none &&
        status.is_directory) {
        base.missing = true;
        return;
    }
    open_part(base, stem, ".jhr", base.headers);
    // The lock before anything of the base is read, its other files too.
    failure locked = os().read_lock_first_byte(base.headers.handle, jam_lock_wait_ms);
    if (locked == failure::sharing_violation)
        cannot_read(base, "the tosser has held it for more than 10 seconds; try again when it has ended");
    // Where the platform has no such lock the reading goes on without it; any other failure stops
    // here.
    if (locked != failure::none && locked != failure::not_supported)
        cannot_read(base, "its lock could not be taken: " + failure_words(locked));
    open_part(base, stem, ".jdt", base.texts);
    open_part(base, stem, ".jdx", base.index);
    std::int64_t index_size = 0;
    // The sizes are taken under the lock, and read_message later checks each offset and length
    // against them.
    if (failure kind = size_of(base.headers.handle, base.headers_size); kind != failure::none)
        cannot_read(base, failure_words(kind));
    if (failure kind = size_of(base.texts.handle, base.texts_size); kind != failure::none)
        cannot_read(base, failure_words(kind));
    if (failure kind = size_of(base.index.handle, index_size); kind != failure::none)
        cannot_read(base, failure_words(kind));
    std::string header;
    if (base.headers_size < base_header_size ||
        read_at(base.headers.handle, 0, static_cast<std::size_t>(base_header_size), header) != failure::none)
        cannot_read(base, "its header is cut short");
    if (std::string_view(header).substr(0, 4) != std::string_view("JAM\0", 4))
        cannot_read(base, "it is no JAM base (no signature)");
    base.base_number = u32_at(header, 20);
    // Eight bytes make one index record and a partial one at the end is dropped: 20 bytes give 2
    // records.
    std::int64_t records = index_size / 8;
    base.records = records > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(records);
}

// `first` is a position in the index, not a message number; at or beyond base.records nothing is
// read and `each` is not called.
void read_jam_messages(jam_base& base, std::uint32_t first,
                       const std::function<void(jam_outcome, const jam_message&)>& each)
{
    constexpr std::uint32_t block_records = 8192;
    for (std::uint32_t at = first; at < base.records;) {
        // Written as a subtraction so that nothing overflows near the top of the 32-bit range.
        // With 10000 records from 0, the blocks are 8192 and then 1808 records.
        std::uint32_t count = base.records - at < block_records ? base.records - at : block_records;
        std::string records;
        if (failure kind = read_at(base.index.handle, std::int64_t{at} * 8, std::size_t{count} * 8, records);
            kind != failure::none)
            cannot_read(base, "its index could not be read: " + failure_words(kind));
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t crc = u32_at(records, std::size_t{k} * 8), offset = u32_at(records, std::size_t{k} * 8 + 4);
            // Both values all ones mark a slot without a message. It is skipped but still uses up
            // its number.
            if (crc == 0xFFFFFFFFu && offset == 0xFFFFFFFFu)
                continue;
            jam_message message;
            // The number follows from the position alone: base number 1, block start 8192 and k 3
            // give 8196.
            message.number = base.base_number + at + k;
            bool present = true;
            jam_outcome outcome = read_message(base, offset, message, present);
            // Damaged and oversized messages are handed on too, perhaps with fields half filled,
            // so `each` must look at the outcome first.
            if (present)
                each(outcome, message);
        }
        at += count;
    }
}
