// The rolling list file: the program's header, then the newest entries,
// newest first. A confirmed answer becomes entry 1 and the oldest drops out.
#include <vector>

#include "frame.h"
#include "line_file.h"
#include "strings.h"
#include "updater.h"

static std::vector<std::string> old_entries;

void update_list(const std::string& line_1, const std::string& line_5, const updater_values& values)
{
    // The entry is made before the list is emptied: a line 1 shorter than
    // six bytes stops the run with the list file as it was. The six bytes
    // are cut from line 1 as it was read; only then are the caller's
    // control bytes left out, which every later reader's terminal would act on.
    std::string entry = concat(
        concat(entry_prefix, callers_text(right_part(line_1, length(line_1) - 6))),
        callers_text(line_5));

    // The header and the oldest entry are read and dropped, in no string.
    open_file(values.list_file, 1, file_mode::input);
    for (int k = 0; k < 5; ++k)
        skip_line(1);
    old_entries.resize(static_cast<std::size_t>(values.entry_count - 1));
    for (std::string& old_entry : old_entries)
        read_line(1, old_entry);
    skip_line(1);
    close_all();

    open_file(values.list_file, 1, file_mode::output);
    for (std::string_view line : values.list_header)
        write_line(1, line);
    write_line(1, entry);
    for (const std::string& old_entry : old_entries)
        write_line(1, old_entry);
    close_all();
}
