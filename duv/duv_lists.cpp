// The subcommands on list files and answer files: list, remove, edit,
// export, import, reset, init and repair.
#include <algorithm>
#include <array>

#include "bbs_list.h"
#include "cp437.h"
#include "dos_new_files.h"
#include "duv_command.h"
#include "duv_platform.h"
#include "frame.h"
#include "line_file.h"
#include "strings.h"
#include "updater_values.h"

namespace {

// A whole list file and what the programs find in it.
struct list_contents {
    // The lines hold offsets into these bytes, and places and entries hold indexes into the lines.
    // A changed text therefore needs a parse of its own, and the old lines must not be used on it.
    std::string bytes;
    std::vector<text_line> lines;
    std::vector<place> places;       // a rolling list
    std::vector<bbs_entry> entries;  // the BBS list
};

// Fills either places or entries and leaves the other empty, so run_list and run_export can loop
// over both without asking which kind of list they have. The bytes are moved into the result
// before they are split, so the offsets belong to the copy that is kept.
list_contents parse_list(const target& t, std::string bytes)
{
    list_contents list;
    list.bytes = std::move(bytes);
    list.lines = split_lines(list.bytes);
    if (t.file->rolling)
        list.places = places_of(list.bytes, list.lines, t.file->rolling->entry_count);
    else
        list.entries = bbs_entries_of(list.bytes, list.lines);
    return list;
}

// The reading half that run_list and run_export share. It takes no program lock and so passes
// false to roll_forward; the commands that write pass true after take_program_lock.
list_contents load(const target& t)
{
    enter(t);
    std::string bytes;
    guarded([&] {
        roll_forward(t, false);
        bytes = read_list(t);
    });
    return parse_list(t, std::move(bytes));
}

// In a rolling list the empty places count too, so the count stays the same when an entry is
// removed. run_remove builds its last check on this.
std::size_t count_of(const target& t, const list_contents& list)
{
    return t.file->rolling ? list.places.size() : list.entries.size();
}

// Tests the upper bound only. run_edit goes on to use places[number - 1], so a number has to be 1
// or more by the time it comes here. It must be called before anything is written, since its
// message says that nothing changed.
void check_number(const target& t, const list_contents& list, std::size_t number)
{
    std::size_t count = count_of(t, list);
    if (number > count)
        fail(t.given + ": there is no entry " + std::to_string(number) + " (it has " + std::to_string(count) +
             (t.file->rolling ? " places" : " entries") + "); nothing changed");
}

std::string number_column(std::size_t number)
{
    std::string text = std::to_string(number);
    // Right-aligns to three columns: 7 gives two spaces, the digit and two more spaces, while 1000
    // keeps its four digits. The size is tested first because 3 - 4 in an unsigned type would wrap
    // to a huge count of spaces.
    return std::string(text.size() < 3 ? 3 - text.size() : 0, ' ') + text + "  ";
}

struct bbs_column {
    std::string_view name;
    // A pointer to member, so that one loop over the table can read the right field of any entry
    // with entry.*field.
    std::string bbs_entry::*field;
    std::size_t width_index;  // into field_width: the answer line, less one
};
// The order here is the order of the exported columns and of the fields in row_fields, which
// run_import hands to write_entry as f[0] to f[4]. Moving a row would put values in the wrong
// fields of the list file. The names are also what run_import looks for, letter for letter, in a
// CSV header.
constexpr std::array<bbs_column, 5> bbs_columns = {{
    {"board_name", &bbs_entry::board_name, 20},
    {"phone", &bbs_entry::phone, 4},
    {"sysop", &bbs_entry::sysop, 12},
    {"software", &bbs_entry::software, 8},
    {"baud", &bbs_entry::baud, 16},
}};

}  // namespace

int run_list(const arguments& args)
{
    parsed p = parse("list", args, {});
    if (p.operands.size() != 1)
        usage_error("list", "give one FILE");
    target t = file_target("list", p.operands[0]);
    list_contents list = load(t);
    std::string out;
    // Empty places are shown and counted, so the numbers printed are the ones that remove and edit
    // take. At most one of the two loops has anything to do.
    for (std::size_t i = 0; i < list.places.size(); ++i) {
        const place& at = list.places[i];
        out += number_column(i + 1) +
               (at.empty ? "(empty)" : visible_utf8(without_pipe_codes(entry_text(at.text)))) + "\n";
    }
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const bbs_entry& entry = list.entries[i];
        auto shown = [](const std::string& field) { return visible_utf8(without_pipe_codes(without_padding(field))); };
        out += number_column(i + 1) + shown(entry.board_name) + "  (phone " + shown(entry.phone) + ", sysop " +
               shown(entry.sysop) + ", software " + shown(entry.software) + ", baud " + shown(entry.baud) + ")\n";
    }
    print(out);
    return exit_done;
}

int run_remove(const arguments& args)
{
    parsed p = parse("remove", args, {});
    // At least one number must be there, because numbers.back() is read below without a test.
    if (p.operands.size() < 2)
        usage_error("remove", "give a FILE and at least one entry number");
    target t = file_target("remove", p.operands[0]);
    std::vector<std::size_t> numbers;
    for (std::size_t i = 1; i < p.operands.size(); ++i)
        numbers.push_back(entry_number("remove", p.operands[i]));
    // Sorting puts the greatest number last for check_number and lets binary_search work. Dropping
    // duplicates makes numbers.size() the true count of entries to go: the operands 5 2 5 become 2
    // and 5, so two entries are expected to vanish, not three.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    enter(t);
    guarded([&] {
        // The lock comes before roll_forward and the read, and is still wanted at the write. With
        // a list read before the lock, an entry that a program added in between would be lost when
        // the changed text is written.
        take_program_lock(t);
        roll_forward(t, true);
        list_contents list = parse_list(t, read_list(t));
        check_number(t, list, numbers.back());
        // Numbers start at 1 and indexes at 0, hence the index + 1.
        auto removed = [&](std::size_t index) { return std::binary_search(numbers.begin(), numbers.end(), index + 1); };
        std::string changed;
        if (t.file->rolling) {
            // The kept entries move up, each line keeping its line end where it stands.
            std::vector<std::string> contents;
            // With the places A, B, C, D and number 2 to be removed, this gathers A, C, D, and the
            // resize below adds one bare entry_prefix as the fourth. The file so keeps its count
            // of lines, and the freed places stand at the end.
            for (std::size_t i = 0; i < list.places.size(); ++i)
                if (!removed(i)) {
                    const text_line& line = list.lines[list.places[i].line];
                    contents.push_back(list.bytes.substr(line.start, line.end - line.start));
                }
            contents.resize(list.places.size(), std::string(entry_prefix));
            changed = with_contents(list.bytes, list.lines, list.places.front().line, contents);
        } else {
            std::vector<std::size_t> lines;
            // A BBS entry takes three lines in a row, starting at its line index: an entry at
            // index 6 adds 6, 7 and 8. Here the lines really go, and the file gets shorter.
            for (std::size_t i = 0; i < list.entries.size(); ++i)
                if (removed(i))
                    for (std::size_t k = 0; k < 3; ++k)
                        lines.push_back(list.entries[i].line + k);
            changed = with_lines_removed(list.bytes, list.lines, lines);
        }
        // The result is parsed again before it is written. A rolling list must still have as many
        // places as before; a BBS list must have lost exactly the numbers given, so ten entries
        // less two must read back as eight. Otherwise the step fails with the file untouched.
        list_contents after = parse_list(t, changed);
        if (count_of(t, after) != count_of(t, list) - (t.file->rolling ? 0 : numbers.size()))
            fail(t.given + ": the entries could not be taken out cleanly; nothing changed");
        write_list(t, changed);
    });
    return exit_done;
}

// Replaces the text of one place and leaves the other lines alone. The text is converted to code
// page 437 before the list's directory is entered or a lock is taken, so a character that cannot
// be held ends the command early.
int run_edit(const arguments& args)
{
    parsed p = parse("edit", args, {});
    if (p.operands.size() != 3)
        usage_error("edit", "give a FILE, an entry number and the TEXT");
    target t = file_target("edit", p.operands[0]);
    if (!t.file->rolling)
        usage_error("edit", "only the places of a LINES.DAT or FILES.DAT can be edited");
    std::size_t number = entry_number("edit", p.operands[1]);
    std::string cp437;
    cp437_failure bad;
    if (!utf8_to_cp437(p.operands[2], cp437, bad))
        fail(t.given + ": the text holds " + describe_character(bad.character) +
             ", which code page 437 lacks; nothing changed");

    enter(t);
    guarded([&] {
        // The callers' rule keeps control bytes out of the sysop's text too.
        std::string entry = std::string(entry_prefix) + callers_text(cp437);
        take_program_lock(t);
        roll_forward(t, true);
        list_contents list = parse_list(t, read_list(t));
        check_number(t, list, number);
        // The line index comes from the place itself, because the header lines stand before the
        // places: the place number is not the line number.
        std::string changed = with_contents(list.bytes, list.lines, list.places[number - 1].line, {entry});
        // The new text must read back as the same entry on a list with the same count of lines. A
        // text that the parser would split or take differently is caught here, before write_list.
        list_contents after = parse_list(t, changed);
        if (after.lines.size() != list.lines.size() || after.places[number - 1].text != entry)
            fail(t.given + ": the text would not stay one line; nothing changed");
        write_list(t, changed);
    });
    return exit_done;
}

namespace {

// Appends the text as a quoted JSON string. Bytes from 0x80 up go through unchanged, so the input
// must be UTF-8 already; run_export converts it first.
void append_json_string(std::string& out, std::string_view utf8)
{
    out += '"';
    for (char c : utf8) {
        // Plain char may be signed. Without the cast, the bytes of a character outside ASCII would
        // be negative, fall below 0x20 and be escaped as control bytes.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Puts quotes round a field only where a comma, a quote or a line end would otherwise be misread,
// and doubles the quotes inside: a "b" is written as "a ""b""". read_csv undoes the same form.
void append_csv_field(std::string& out, std::string_view utf8)
{
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

int run_export(const arguments& args)
{
    parsed p = parse("export", args, {"--format=", "--plain"});
    // JSON is the format when no option names one. When --format is given more than once, the last
    // one counts.
    bool csv = false, plain = false;
    for (const std::string& option : p.options) {
        std::string format = option_value(option, "--format");
        if (option == "--plain")
            plain = true;
        else if (format == "csv" || format == "json")
            csv = format == "csv";
        else
            usage_error("export", "the format is json or csv, not '" + format + "'");
    }
    if (p.operands.size() != 1)
        usage_error("export", "give one FILE");
    target t = file_target("export", p.operands[0]);
    list_contents list = load(t);

    // JSON keeps control bytes as escapes; CSV, being text for the eye too,
    // shows them as their visible symbols.
    auto text = [&](std::string_view cp437) {
        // Pipe codes are taken out while the text is still in code page 437, before either
        // conversion to UTF-8.
        std::string kept = plain ? without_pipe_codes(cp437) : std::string(cp437);
        return csv ? visible_utf8(kept) : cp437_to_utf8(kept);
    };
    // Both formats are written from these rows. The names are views of string literals and of the
    // constant table, so they outlive the rows; a view of a local string here would dangle.
    std::vector<std::vector<std::pair<std::string_view, std::string>>> rows;
    // Empty places are left out, but the others keep their own numbers: with places 1 and 3
    // filled, the rows are numbered 1 and 3, as run_list shows them.
    for (std::size_t i = 0; i < list.places.size(); ++i)
        if (!list.places[i].empty)
            rows.push_back({{"number", std::to_string(i + 1)}, {"text", text(entry_text(list.places[i].text))}});
    for (const bbs_entry& entry : list.entries) {
        rows.emplace_back();
        for (const bbs_column& column : bbs_columns)
            rows.back().emplace_back(column.name, text(without_padding(entry.*column.field)));
    }

    std::string out;
    if (csv) {
        // The header is built from the kind of list and not from the first row, so a list without
        // entries still exports its column names.
        std::vector<std::string_view> names;
        if (t.file->rolling)
            names = {"number", "text"};
        else
            for (const bbs_column& column : bbs_columns)
                names.push_back(column.name);
        for (std::size_t k = 0; k < names.size(); ++k)
            out.append(k ? "," : "").append(names[k]);
        out += "\r\n";
        for (const auto& row : rows) {
            for (std::size_t k = 0; k < row.size(); ++k) {
                out += k ? "," : "";
                append_csv_field(out, row[k].second);
            }
            out += "\r\n";
        }
    } else {
        out += "[";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // The comma goes before each row but the first, so none is left hanging after the
            // last. Without rows the output is just [] and a line end.
            out += r ? ",\n  {" : "\n  {";
            for (std::size_t k = 0; k < rows[r].size(); ++k) {
                out += k ? ", \"" : "\"";
                out.append(rows[r][k].first).append("\": ");
                // The number is written bare, as a JSON number; every other value is a string.
                // This goes by the column's name, so a text column must not be called number.
                if (rows[r][k].first == "number")
                    out += rows[r][k].second;
                else
                    append_json_string(out, rows[r][k].second);
            }
            out += "}";
        }
        out += rows.empty() ? "]\n" : "\n]\n";
    }
    print(out);
    return exit_done;
}

namespace {

// RFC 4180 records: fields split at commas, quoted fields may hold commas,
// quotes (doubled) and line ends. A record ends at CR LF or a lone LF.
bool read_csv(std::string_view text, std::vector<std::vector<std::string>>& records, std::size_t& bad_record)
{
    std::vector<std::string> record;
    std::string field;
    // quoted is true between an opening quote and its closing one. was_quoted stays true until the
    // field ends, so that text after the closing quote is refused. any says that the current
    // record has begun, even if its only field is still empty.
    bool quoted = false, was_quoted = false, any = false;
    std::size_t number = 1;
    // The moved strings and vectors are cleared, since a moved-from object may hold anything.
    // number counts records from 1 with the header as row 1; a quoted field that spans lines does
    // not raise it.
    auto end_record = [&] {
        record.push_back(std::move(field));
        field.clear();
        records.push_back(std::move(record));
        record.clear();
        any = was_quoted = false;
        ++number;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote has to be looked for before a closing one, or "a""b" would end after
            // the a instead of giving a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at its start. In a field such as 5" disk it is an
        // ordinary character and is kept by the last branch.
        if (c == '"' && field.empty() && !was_quoted) {
            quoted = was_quoted = any = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            was_quoted = false;
            any = true;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            end_record();
        } else if (was_quoted) {
            bad_record = number;  // text after a closing quote
            return false;
        } else {
            field += c;
            any = true;
        }
    }
    // The text ended inside quotes, so the rest of the file has been swallowed into one field. The
    // row reported is the one being read when the text ran out.
    if (quoted) {
        bad_record = number;
        return false;
    }
    // A last line without a line end still counts. any is needed for a last line of just "" or one
    // that ends in a comma, where field is empty; a text that ends in a line end adds no extra
    // record.
    if (any || !field.empty())
        end_record();
    return true;
}

using row_fields = std::array<std::string, bbs_columns.size()>;

// The rows after the header as DUVBBS would write their fields; `where`
// holds each column's index in a row. A row that code page 437 cannot hold
// ends duv.
std::vector<row_fields> fitted_rows(const std::string& csv_name, const std::vector<std::vector<std::string>>& records,
                                    const std::array<std::size_t, bbs_columns.size()>& where)
{
    std::vector<row_fields> entries;
    // Starts after the header row. The index is one less than the row number that read_csv counts,
    // so messages use r + 1: records[1] is row 2.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& record = records[r];
        if (record.size() == 1 && record[0].empty())
            continue;  // an empty line
        row_fields fields;
        for (std::size_t k = 0; k < bbs_columns.size(); ++k) {
            std::string cp437;
            cp437_failure bad;
            // A row shorter than the header is accepted, and its missing columns become empty
            // fields.
            std::string_view value = where[k] < record.size() ? std::string_view(record[where[k]]) : "";
            if (!utf8_to_cp437(value, cp437, bad))
                fail(csv_name + ": row " + std::to_string(r + 1) + ", column " + std::string(bbs_columns[k].name) +
                     ": " + describe_character(bad.character) + ", which code page 437 lacks; nothing appended");
            // The fitting comes after the conversion because the width is that of the list file's
            // text: é takes two bytes in UTF-8 but one in code page 437.
            fields[k] = fit_to_width(callers_text(cp437), field_width[bbs_columns[k].width_index]);
        }
        entries.push_back(std::move(fields));
    }
    return entries;
}

}  // namespace

// Appends the rows of a CSV to the BBS list. The CSV is read, checked and converted in full before
// the list's directory is entered, so a bad row far down leaves the list without the good rows
// above it.
int run_import(const arguments& args)
{
    parsed p = parse("import", args, {});
    if (p.operands.size() != 2)
        usage_error("import", "give the CSV file and the DUVBBS.ASC");
    const std::string& csv_name = p.operands[0];
    target t = file_target("import", p.operands[1]);
    if (t.file->rolling)
        usage_error("import", "'" + t.given + "' is not a DUVBBS.ASC");

    // The CSV is read where duv started, before it changes to the list's directory.
    std::string csv, why;
    bool read = csv_name == "-" ? read_standard_input(csv, why) : read_whole(csv_name, csv, why);
    if (!read)
        fail(csv_name + ": " + why + "; nothing appended");
    // Left in place, the mark would become part of the first column's name, and the search for
    // that column would fail.
    if (csv.starts_with("\xEF\xBB\xBF"))
        csv.erase(0, 3);  // a byte-order mark that spreadsheets write
    std::vector<std::vector<std::string>> records;
    std::size_t bad_record = 0;
    if (!read_csv(csv, records, bad_record))
        fail(csv_name + ": row " + std::to_string(bad_record) + " is not well-formed CSV; nothing appended");
    if (records.empty())
        fail(csv_name + ": no header row; nothing appended");

    // The columns may stand in any order, and others among them are ignored. For a header that
    // begins phone,board_name, where[0] is 1 and where[1] is 0. If a name occurs twice, the first
    // one is used.
    std::array<std::size_t, bbs_columns.size()> where{};
    for (std::size_t k = 0; k < bbs_columns.size(); ++k) {
        auto found = std::find(records[0].begin(), records[0].end(), bbs_columns[k].name);
        if (found == records[0].end())
            fail(csv_name + ": the header row has no column " + std::string(bbs_columns[k].name) +
                 "; nothing appended");
        where[k] = static_cast<std::size_t>(found - records[0].begin());
    }
    // Every row is turned into its fitted fields before anything is written.
    std::vector<row_fields> entries;
    now_at(csv_name);
    guarded([&] { entries = fitted_rows(csv_name, records, where); });

    enter(t);
    guarded([&] {
        take_program_lock(t);
        roll_forward(t, true);
        now_at(t.given);
        // Append mode keeps the entries already there. A CSV with a header and no rows still opens
        // and closes the file but writes no entry.
        open_file(t.file->name, 1, file_mode::append);
        for (const auto& f : entries)
            write_entry(1, {f[0], f[1], f[2], f[3], f[4]});
        close_file(1);
    });
    return exit_done;
}

int run_reset(const arguments& args)
{
    parsed p = parse("reset", args, {});
    if (p.operands.size() != 1)
        usage_error("reset", "give one answer FILE");
    target t = file_target("reset", p.operands[0], true);
    enter(t);
    guarded([&] {
        take_program_lock(t);
        roll_forward(t, true);
        now_at(t.given);
        if (t.file->rolling)
            reset_answer_file(*t.file->rolling);
        else
            reset_bbs_answer_file();
    });
    return exit_done;
}

int run_init(const arguments& args)
{
    parsed p = parse("init", args, {"--force"});
    // --force is the one option that parse is given here, so the presence of an option is enough.
    bool force = !p.options.empty();
    if (p.operands.size() != 1)
        usage_error("init", "give one MISC-DIRECTORY or list file");
    const std::string& operand = p.operands[0];
    // The two rolling lists, one from each program's values. Both are made when the operand is a
    // directory.
    const std::array<const known_file*, 2> both = {list_file_named(duviner_values.list_file),
                                                   list_file_named(duvfile_values.list_file)};
    // A list file by its name (found or not), else a directory for both lists.
    std::vector<const known_file*> lists(both.begin(), both.end());
    target t = path_target(operand);
    t.file = list_file_named(t.name);
    std::string prefix;  // before a list's name in messages
    if (t.file && t.file->rolling) {
        lists = {t.file};
        // Cuts the name off the end of what was given: misc/LINES.DAT leaves misc/, and a bare
        // LINES.DAT leaves nothing.
        prefix = t.given.substr(0, t.given.size() - t.name.size());
    } else if (t.file) {
        usage_error("init", "'" + operand + "' is no LINES.DAT or FILES.DAT: the first confirmed answer makes it");
    } else {
        if (!is_directory(operand))
            fail(operand + ": " + (exists(operand) ? "not a directory" : "no such directory"));
        t.directory = t.given_directory = operand;
        // A slash is added only where the operand has none at its end, so misc and misc/ both give
        // messages about misc/LINES.DAT.
        prefix = operand.ends_with('/') || operand.ends_with('\\') ? operand : operand + "/";
    }
    enter(t);
    std::string said;
    guarded([&] {
        // The programs' locks where they have made them: a first tree has none.
        std::array<bool, 2> locked{};
        // Every lock that can be had is taken before either list is touched. locked runs beside
        // lists by index, and its entry tells roll_forward below whether that list's lock is held.
        for (std::size_t k = 0; k < lists.size(); ++k) {
            if (!exists(complete_name(lists[k]->lock_file)))
                continue;
            now_at_lock(prefix + std::string(lists[k]->lock_file), lists[k]->program);
            take_lock(lists[k]->lock_file);
            locked[k] = true;
        }
        // A list that a DOS run left as its new file alone is there, not missing.
        for (std::size_t k = 0; k < lists.size(); ++k) {
            target list = t;
            list.given = prefix + std::string(lists[k]->name);
            list.name = std::string(lists[k]->name);
            list.file = lists[k];
            roll_forward(list, locked[k]);
        }
        for (const known_file* list : lists) {
            std::string path = complete_name(list->name);
            std::string shown = prefix + stored_name(path);
            // A list that is there is kept with a note, and the loop goes on, so the other list of
            // the directory can still be made.
            if (exists(path) && !force) {
                said += shown + " is there already and was kept; --force makes it anew\n";
                continue;
            }
            const updater_values* values = list->rolling;
            now_at(shown);
            open_file(values->list_file, 1, file_mode::output);
            for (std::string_view line : values->list_header)
                write_line(1, line);
            // Writes one bare prefix for each place, which makes a list that is full length from
            // the start, with all its places empty.
            for (int entry = 0; entry < values->entry_count; ++entry)
                write_line(1, entry_prefix);
            close_file(1);
            now_done(shown + " was made");
        }
    });
    print(said);
    return exit_done;
}

int run_repair(const arguments& args)
{
    parsed p = parse("repair", args, {});
    if (p.operands.size() != 1)
        usage_error("repair", "give one FILE");
    target t = file_target("repair", p.operands[0]);
    if (!t.file->rolling)
        usage_error("repair", "only a LINES.DAT or FILES.DAT can be repaired");
    const updater_values& values = *t.file->rolling;
    enter(t);
    std::string said;
    guarded([&] {
        take_program_lock(t);
        std::string bytes = read_list(t);
        std::vector<text_line> lines = split_lines(bytes);
        // The length of a complete list: its header lines and one line for each place, empty or
        // not.
        std::size_t wanted = header_lines + static_cast<std::size_t>(values.entry_count);
        // A longer list is left alone as well. The return leaves only the guarded step, so the
        // message is still printed and the command ends as done.
        if (lines.size() >= wanted) {
            said = t.given + " has all its " + std::to_string(wanted) + " lines; nothing to repair\n";
            return;
        }
        std::vector<std::string> header(values.list_header.begin(), values.list_header.end());
        write_list(t, with_lines_filled(bytes, lines, header, std::string(entry_prefix), wanted));
    });
    print(said);
    return exit_done;
}
