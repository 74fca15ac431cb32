// Answer intake and dispatch: the whole run of DUVINER and DUVFILE.
//
// The answer file holds records of six lines back to back; only the last
// complete one counts. Its line 5 and line 6 decide the run: the processed
// marker ends it, the install marker adds the menu command, anything else
// resets the answer file and, when line 6 confirms, updates the list.
#include "frame.h"
#include "host_menu.h"
#include "line_file.h"
#include "updater.h"

static std::array<std::string, 6> record;

static file_stamp answer_read;

void reset_answer_file(const updater_values& values, const file_stamp& read)
{
    open_file(values.answer_file, 1, file_mode::output);
    replace_only_unchanged(1, read);
    write_line(1, values.reset_banner);
    for (std::string_view line : reset_tail)
        write_line(1, line);
    close_all();
}

void run_updater(const updater_values& values)
{
    clear_screen();
    // Empty at the start of every run, also of one repeated in one process.
    for (std::string& line : record)
        line.clear();
    take_lock(values.lock_file);
    // What the lock guards is made whole first, also in a run that ends
    // before it opens the list: a list that a stopped rewrite left as its
    // new file alone is the wall that the host shows.
    recover_file(values.answer_file);
    recover_file(values.list_file);
    recover_file_under_lock(host_menu_file, host_menu_lock);
    open_file(values.answer_file, 1, file_mode::input);
    answer_read = stamp_of(1);
    // Only the last record counts; a short last record is error 62.
    read_records(1, record);
    close_all();

    if (compare(record[4], processed_marker) == 0)
        end_program();
    if (compare(right_part(record[4], 4), install_marker) == 0) {
        install_menu_command();
        end_program();
    }

    // The answer is consumed before the list is touched, confirmed or not;
    // an answer file that another caller's record changed meanwhile stays
    // for the next run, and this answer still goes into the list.
    reset_answer_file(values, answer_read);

    if (compare(right_part(record[5], 3), confirmation) != 0)
        end_program();
    update_list(record[0], record[4], values);
    end_program();
}
