// The run of DUVBBS: the last 24-line answer record, fitted to its field
// widths, becomes an entry of the BBS list when it is confirmed.
//
// The record's closing line decides: an end marker ends the run with
// nothing written; otherwise a confirmed answer is appended to the list
// first and the answer file is reset afterwards, so that an answer is never
// consumed before its entry is on disk; a run that finds the entry already
// last in the list (one cut off between the two) only resets.
#include "bbs_list.h"

#include "frame.h"
#include "host_menu.h"
#include "line_file.h"
#include "strings.h"

constexpr std::array<int, record_lines> field_width = {
    0, 0, 0, 0, 13,  // 5: phone
    0, 0, 0, 8,      // 9: software
    0, 0, 0, 12,     // 13: sysop
    0, 0, 0, 5,      // 17: baud
    0, 0, 0, 76,     // 21: board name
    0, 0, 40,        // 24: closing line
};

constexpr std::string_view pad_spaces =
    "                                                                        ";
static_assert(pad_spaces.size() == 72);

static std::array<std::string, record_lines> record;

// Line k of the record, numbered from 1.
static std::string& line(int k) { return record[static_cast<std::size_t>(k - 1)]; }

// Lines 5, 9, 13, 17 and 21: what a caller typed that every reader of the
// list will see. The closing line is only tested, and tested as read.
static bool shown(int k) { return field_width[static_cast<std::size_t>(k - 1)] > 0 && k != record_lines; }

std::string fit_to_width(std::string_view line, int width)
{
    std::string fitted;
    assign(line, fitted);
    // Cut first, pad second: at most one of them changes the line.
    if (length(fitted) > width)
        assign(left_part(fitted, width), fitted);
    if (length(fitted) < width)
        assign(concat(fitted, left_part(pad_spaces, width - length(fitted))), fitted);
    return fitted;
}

std::string entry_bytes(const bbs_fields& fields)
{
    std::string bytes;
    for (std::string_view part : {entry_left, fields.board_name, entry_right, std::string_view("\r\n"),
                                  // Line 2 shows the fields in the order 5, 13, 9, 17.
                                  phone_label, fields.phone, sysop_label, fields.sysop, soft_label,
                                  fields.software, baud_label, fields.baud, details_right,
                                  std::string_view("\r\n"), bottom_edge, std::string_view("\r\n")})
        bytes += part;
    return bytes;
}

void write_entry(int channel, const bbs_fields& fields)
{
    write_text(channel, entry_bytes(fields));
    end_statement();
}

static file_stamp answer_read;

void reset_bbs_answer_file(const file_stamp& read)
{
    open_file(bbs_answer_file, 1, file_mode::output);
    replace_only_unchanged(1, read);
    for (int k = 1; k < record_lines; ++k)
        write_line(1, reset_line);
    write_text(1, reset_last);
    end_statement();
    close_all();
}

void run_bbs_list()
{
    // Empty at the start of every run, also of a run repeated in-process
    // (tests): an answer file without lines must not see an older record.
    for (std::string& old_line : record)
        old_line.clear();
    take_lock(bbs_lock_file);
    // What the lock guards is made whole first, also in a run that ends
    // before it opens the list.
    recover_file(bbs_answer_file);
    recover_file(bbs_list_file);
    recover_file_under_lock(host_menu_file, host_menu_lock);
    open_file(bbs_answer_file, 1, file_mode::input);
    answer_read = stamp_of(1);
    // Only the last record counts; a short last record is error 62. An
    // answer file without lines leaves the record empty, not fitted.
    if (read_records(1, record) > 0)
        for (int k = 1; k <= record_lines; ++k) {
            // Control bytes go before the fitting, so that the field keeps
            // its width on the screen and the box its columns.
            if (shown(k))
                assign(callers_text(line(k)), line(k));
            assign(fit_to_width(line(k), field_width[static_cast<std::size_t>(k - 1)]), line(k));
        }
    close_all();

    if (compare(left_part(line(24), 1), closing_end_marker) == 0)
        end_program();

    if (compare(right_part(line(24), 3), closing_confirmation) == 0) {
        bbs_fields fields{line(21), line(5), line(13), line(9), line(17)};
        // A run cut off between the append and the reset left this very
        // entry last: it is not appended twice.
        if (!stands_before_append(bbs_list_file, entry_bytes(fields))) {
            open_file(bbs_list_file, 1, file_mode::append);
            write_entry(1, fields);
            close_all();
        }
    }

    // An answer file that another caller's record changed meanwhile stays for the next run.
    reset_bbs_answer_file(answer_read);
    end_program();
}
