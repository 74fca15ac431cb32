// The subcommands that take a list out of and into other programs: export
// (JSON or CSV, in UTF-8) and import (a CSV of boards appended to the BBS
// list).
#include <algorithm>
#include <array>

#include "bbs_list.h"
#include "board_owner.h"
#include "cp437.h"
#include "csv.h"
#include "duv_command.h"
#include "dos_new_files.h"
#include "duv_platform.h"
#include "frame.h"
#include "line_file.h"
#include "list_contents.h"
#include "strings.h"
#include "updater_values.h"

namespace {

// Takes a list out to JSON or CSV and brings a CSV of boards in. Export loads the list, turns its
// filled places or its boards into rows of named cells, and prints those rows as one text. Import
// reads the whole CSV, finds its columns by header name and fits every row, and only then enters
// the list's directory and appends under the program lock. Both ways use the bbs_columns table for
// column names and order. Export passes CSV cells through guarded_cell, and import passes them
// through unguarded_cell.
void append_json_string(std::string& out, std::string_view utf8)
{
    out += '"';
    for (char c : utf8) {
        // Unsigned, because a plain char may be signed: a UTF-8 byte such as 0xC3 would then be
        // negative, pass the test for control bytes and index outside the hex digits.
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

}  // namespace

int run_export(const arguments& args)
{
    parsed p = parse("export", args, {"--format=", "--plain"});
    bool csv = false, plain = false;
    // JSON stands unless a format is given; where several are, the last in p.options counts.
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
        std::string kept = plain ? without_pipe_codes(cp437) : std::string(cp437);
        return csv ? visible_utf8(kept) : cp437_to_utf8(kept);
    };
    // A cell's name is only a view, so it must outlive the rows; the literals and the bbs_columns
    // table do.
    std::vector<std::vector<std::pair<std::string_view, std::string>>> rows;
    // The number is the place's position, not a count of rows: with only places 1 and 3 filled,
    // the rows carry 1 and 3, the numbers that list prints.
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
        // The header is made from the kind of list, not from the first row, so a list without rows
        // still exports its header line. Its order must match the order in which the cells were
        // put into the rows above.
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
                append_csv_field(out, guarded_cell(row[k].second));
            }
            out += "\r\n";
        }
    } else {
        // Separators go before each object but the first, so no comma trails; without rows the
        // text is just [].
        out += "[";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out += r ? ",\n  {" : "\n  {";
            for (std::size_t k = 0; k < rows[r].size(); ++k) {
                out += k ? ", \"" : "\"";
                out.append(rows[r][k].first).append("\": ");
                // A place's number goes out bare, as a JSON number; cells under other names are
                // quoted and escaped.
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

using row_fields = std::array<std::string, bbs_columns.size()>;

// The rows after the header as DUVBBS would write their fields; `where`
// holds each column's index in a row. A row that code page 437 cannot hold
// ends duv.
std::vector<row_fields> fitted_rows(const std::string& csv_name, const std::vector<std::vector<std::string>>& records,
                                    const std::array<std::size_t, bbs_columns.size()>& where)
{
    std::vector<row_fields> entries;
    // Record 0 is the header, so boards start at 1. Messages add one to the index: the first board
    // is row 2, and empty lines count as rows too.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& record = records[r];
        if (record.size() == 1 && record[0].empty())
            continue;  // an empty line
        row_fields fields;
        for (std::size_t k = 0; k < bbs_columns.size(); ++k) {
            std::string cp437;
            cp437_failure bad;
            // A row may be shorter than the header; a cell it lacks is taken as empty.
            std::string_view value = where[k] < record.size() ? std::string_view(record[where[k]]) : "";
            value = unguarded_cell(value);
            if (!utf8_to_cp437(value, cp437, bad))
                fail(csv_name + ": row " + std::to_string(r + 1) + ", column " + std::string(bbs_columns[k].name) +
                     ": " + describe_character(bad.character) + ", which code page 437 lacks; nothing appended");
            // Width is applied last, to code page 437 bytes: an é is two bytes in UTF-8 but takes
            // one of the field's places here.
            fields[k] = fit_to_width(callers_text(cp437), field_width[bbs_columns[k].width_index]);
        }
        entries.push_back(std::move(fields));
    }
    return entries;
}

}  // namespace

// Boards already in the list are not looked for, so importing the same CSV twice appends its rows
// twice.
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
    // Left in place, these three bytes would belong to the first header name, and that column
    // would not be found.
    if (csv.starts_with("\xEF\xBB\xBF"))
        csv.erase(0, 3);  // a byte-order mark that spreadsheets write
    std::vector<std::vector<std::string>> records;
    std::size_t bad_record = 0;
    if (!read_csv(csv, records, bad_record))
        fail(csv_name + ": row " + std::to_string(bad_record) + " is not well-formed CSV; nothing appended");
    if (records.empty())
        fail(csv_name + ": no header row; nothing appended");

    // Columns may stand in any order, and foreign ones are ignored. With one foreign column in
    // front, the first wanted column gets index 1; of two with the same name, the first is used.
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
        // Asked after roll_forward, which may bring back a list left as its new file alone, and
        // before the open, which makes a missing file.
        bool made = !exists(complete_name(t.file->name));
        open_file(t.file->name, 1, file_mode::append);
        for (const auto& f : entries)
            write_entry(1, {f[0], f[1], f[2], f[3], f[4]});
        close_file(1);
        if (made)
            give_board_owner(bbs_list_file, bbs_answer_file);
    });
    return exit_done;
}

