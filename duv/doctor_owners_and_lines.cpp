// duv doctor's checks of who may write a board's files (the owner that the
// programs run as, the owner's write permission) and of lines longer than
// the programs read, or than a DOS build holds (the README's figures).
#include <algorithm>

#include "bbs_list.h"
#include "doctor_board.h"
#include "line_file.h"
#include "updater_values.h"

namespace {

// ---- who may write the files ------------------------------------------------

// A list and the answer file of the program that writes it.
struct list_pair {
    std::string_view list, answer, program;
};
constexpr list_pair list_pairs[] = {
    {duviner_values.list_file, duviner_values.answer_file, "DUVINER"},
    {duvfile_values.list_file, duvfile_values.answer_file, "DUVFILE"},
    {bbs_list_file, bbs_answer_file, "DUVBBS"},
};

// The file by the programs' name rules, when it is there and no directory.
bool file_status_of(std::string_view name, file_status& status)
{
    std::string path = complete_name_quietly(name);
    return !path.empty() && os().status(path, true, status) == failure::none && !status.is_directory;
}

}  // namespace

// A list or answer file that its owner may not write stops the program at
// its open; these mends come first, as the later ones write the files.
void check_access(board& b)
{
    std::string stopped = error_text(error_path_file_access);
    for (const list_pair& pair : list_pairs) {
        file_status list, answer;
        bool has_list = file_status_of(pair.list, list), has_answer = file_status_of(pair.answer, answer);
        std::string program(pair.program);
        // The host writes the answer files as the user that runs the programs.
        if (has_list && has_answer && list.has_owner && answer.has_owner && list.owner != answer.owner)
            b.add(pair.list,
                  "owned by " + owner_text(list.owner, list.group) + ", not by " +
                      owner_text(answer.owner, answer.group) + " as " + b.stored(pair.answer) +
                      " is, the user that runs " + program + ": unless that user may write it, the next confirmed "
                      "answer stops " + program + " with " + stopped + ", and the answer is lost; the mend, as root, "
                      "gives it that owner",
                  give_owner_command(b.path_of(pair.list), answer.owner, answer.group), true);
        // One that its owner cannot read is said where it is read.
        auto unwritable = [](const file_status& st) { return (st.permissions & 0600) == 0400; };
        if (has_list && unwritable(list))
            b.add(pair.list,
                  "its owner may not write it: the next confirmed answer stops " + program + " with " + stopped +
                      ", and the answer is lost; the mend lets its owner write it",
                  allow_write_command(b.path_of(pair.list)), true);
        if (has_answer && unwritable(answer))
            b.add(pair.answer,
                  "its owner may not write it: every run of " + program + " stops with " + stopped +
                      " at its reset; the mend lets its owner write it",
                  allow_write_command(b.path_of(pair.answer)), true);
    }
}

// ---- lines the programs cannot hold -----------------------------------------

namespace {

// A DOS build of DUVINER or DUVFILE holds every line it reads of its list in
// one 64 KB segment: the README's figures, with some room to spare.
constexpr std::size_t dos_longest_list_line = 15000;
constexpr std::size_t dos_longest_entries = 29000;

std::string bytes_text(std::size_t count)
{
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// The lines a rolling program reads of its list: one past the programs'
// limit stops every confirmed answer (the mend empties the entry's place,
// which moves no other entry, or gives a header line its text again); past
// the DOS build's room, a warning.
void check_list_lines(board& b, const updater_values& values, std::string_view program)
{
    std::string bytes, why;
    failure kind = failure::none;
    if (read_named(values.list_file, bytes, why, kind) != looked::read)
        return;
    std::vector<text_line> lines = split_lines(bytes);
    std::size_t read = std::min(lines.size(), header_lines + static_cast<std::size_t>(values.entry_count));
    std::string path = word(b.path_of(values.list_file));
    std::size_t entries = 0, too_long = 0;
    for (std::size_t i = 0; i < read; ++i) {
        std::size_t size = line_text(bytes, lines[i]).size();
        if (i >= header_lines)
            entries += size;
        std::string what = "line " + std::to_string(i + 1) + " holds " + bytes_text(size) + " bytes";
        if (size > longest_line) {
            ++too_long;
            bool header = i < header_lines;
            b.add(values.list_file,
                  what + ", more than the 32,766 that the programs read: the next confirmed answer stops " +
                      std::string(program) + " with " + error_text(error_illegal_function_call) +
                      ", and the answer is lost; the mend " +
                      (header ? "gives the header its text again" : "empties its place"),
                  header ? "duv repair " + path
                         : "duv edit " + path + " " + std::to_string(i + 1 - header_lines) + " " + word(""),
                  true);
        } else if (size > dos_longest_list_line) {
            b.advise(values.list_file,
                     what + ", more than a DOS build of " + std::string(program) + " holds (about " +
                         bytes_text(dos_longest_list_line) + "): on a DOS board the next confirmed answer stops it "
                         "with " + error_text(error_out_of_string_space),
                     "on a DOS board, shorten the entry with duv edit or take it out with duv remove", false);
        }
    }
    if (too_long == 0 && entries > dos_longest_entries)
        b.advise(values.list_file,
                 "its entries hold " + bytes_text(entries) + " bytes, more than a DOS build of " +
                     std::string(program) + " holds (about " + bytes_text(dos_longest_entries) +
                     "): on a DOS board the next confirmed answer stops it with " +
                     error_text(error_out_of_string_space),
                 "on a DOS board, shorten entries with duv edit or take some out with duv remove", false);
}

// The longest line of an answer record that a DOS build holds, by its
// number in the record, from the README's figures less some room: line 1
// of a rolling program's record, the board name (line 21) of DUVBBS's.
std::size_t dos_longest_answer_line(std::size_t record, std::size_t line)
{
    if (record == record_lines)
        return line == 21 ? 13500 : 14000;
    return line == 1 ? 8000 : 15000;
}

// A line past the programs' limit in the record that the next run takes
// stops that run before its reset; past a DOS build's room, a warning. A
// torn file is said, and mended, already.
void check_answer_lines(board& b, std::string_view name, std::string_view program, std::size_t record)
{
    std::string bytes, why;
    failure kind = failure::none;
    if (read_named(name, bytes, why, kind) != looked::read)
        return;
    std::vector<text_line> lines = split_lines(bytes);
    if (lines.empty() || lines.size() % record != 0)
        return;
    for (std::size_t i = lines.size() - record; i < lines.size(); ++i) {
        std::size_t size = line_text(bytes, lines[i]).size();
        std::size_t dos_room = dos_longest_answer_line(record, i % record + 1);
        if (size > dos_room && size <= longest_line) {
            b.advise(name,
                     "line " + std::to_string(i + 1) + ", in the last record, holds " + bytes_text(size) +
                         " bytes, more than a DOS build of " + std::string(program) + " holds there (about " +
                         bytes_text(dos_room) + "): on a DOS board the next run stops with " +
                         error_text(error_out_of_string_space) + " before it takes the answer",
                     "on a DOS board, duv reset clears it, and its answers are lost", false);
            return;
        }
        if (size <= longest_line)
            continue;
        b.add(name,
              "line " + std::to_string(i + 1) + ", in the last record, holds " + bytes_text(size) +
                  " bytes, more than the 32,766 that the programs read: the next run of " + std::string(program) +
                  " stops with " + error_text(error_illegal_function_call) + " before it takes the answer; the "
                  "mend loses the answers in it",
              "duv reset " + word(b.path_of(name)), true);
        return;
    }
}

}  // namespace

void check_line_lengths(board& b)
{
    check_answer_lines(b, duviner_values.answer_file, "DUVINER", 6);
    check_answer_lines(b, duvfile_values.answer_file, "DUVFILE", 6);
    check_answer_lines(b, bbs_answer_file, "DUVBBS", record_lines);
    check_list_lines(b, duviner_values, "DUVINER");
    check_list_lines(b, duvfile_values, "DUVFILE");
}
