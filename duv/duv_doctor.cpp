// duv doctor: what in a board's MISC and MENU will stop or spoil a run of
// the programs, and the command that mends each finding.
#include <algorithm>

#include "bbs_list.h"
#include "dos_new_files.h"
#include "duv_command.h"
#include "duv_platform.h"
#include "frame.h"
#include "line_file.h"
#include "updater_values.h"

namespace {

struct finding {
    std::string file;
    std::string what;  // what the programs will do about it
    std::string mend;
    bool spoils_runs;
};

struct board {
    std::string shown;  // MISC as given, for the paths in messages
    std::vector<finding> findings;

    std::string path_of(std::string_view name) const
    {
        std::string stored = complete_name_quietly(name);
        std::string base = stored.empty() ? std::string(name) : stored.substr(stored.rfind('/') + 1);
        return shown + "/" + base;
    }
    void add(std::string_view name, std::string what, std::string mend, bool spoils)
    {
        findings.push_back({path_of(name), std::move(what), std::move(mend), spoils});
    }
};

enum class looked { missing, unreadable, read };

// The file by the programs' name rules; where it is missing beside the new
// file of a DOS run, that file, which the next run puts in its place. A file
// that is there but cannot be read says why in `why`.
looked read_named(std::string_view name, std::string& bytes, std::string& why)
{
    std::string path = complete_name_quietly(name);
    if (!path.empty() && !exists(path))
        path = dos_new_file(name);
    if (path.empty())
        return looked::missing;
    return read_whole(path, bytes, why) ? looked::read : looked::unreadable;
}

// A file the programs cannot read stops them as surely as a missing one, but
// duv init refuses a name that is there: the mend is to the file itself.
void add_unreadable(board& b, std::string_view name, const std::string& why, const std::string& stops,
                    const std::string& after_moving)
{
    bool directory = is_directory(complete_name_quietly(name));
    b.add(name, "cannot be read: " + why + ", so " + stops,
          directory ? "move the directory out of the way" + after_moving
                    : "check its owner and permissions: the programs read and write it",
          true);
}

std::string error_text(int number)
{
    return "error " + std::to_string(number) + " (" + std::string(error_message(number)) + ")";
}

void check_answer_file(board& b, std::string_view name, std::string_view program, std::size_t record)
{
    std::string bytes, why;
    looked found = read_named(name, bytes, why);
    if (found == looked::unreadable)
        add_unreadable(b, name, why, "every run of " + std::string(program) + " stops with a run-time error",
                       " (the host makes the answer file anew)");
    if (found != looked::read)
        return;  // the host makes a missing one with the first answers
    std::size_t count = split_lines(bytes).size();
    if (count % record != 0)
        b.add(name,
              std::to_string(count) + " lines, not whole records of " + std::to_string(record) + ": every run of " +
                  std::string(program) + " stops with " + error_text(error_input_past_end),
              "duv reset " + b.path_of(name) + " (the answers in it are lost)", true);
}

void check_entries(board& b, std::string_view name, const std::vector<std::string>& texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (has_control_bytes(texts[i]))
            b.add(name,
                  "entry " + std::to_string(i + 1) + " holds control bytes, which go to callers' terminals as they are",
                  "duv list " + b.path_of(name) + ", then duv edit or duv remove " + b.path_of(name) + " " +
                      std::to_string(i + 1),
                  false);
}

void check_rolling_list(board& b, const updater_values& values, std::string_view program)
{
    std::string bytes, why;
    looked found = read_named(values.list_file, bytes, why);
    if (found == looked::unreadable) {
        add_unreadable(b, values.list_file, why,
                       "the next confirmed answer stops " + std::string(program) +
                           " with a run-time error, and the answer is lost",
                       ", then duv init " + b.shown);
        return;
    }
    if (found == looked::missing) {
        b.add(values.list_file,
              "missing: the next confirmed answer stops " + std::string(program) + " with " +
                  error_text(error_file_not_found) + ", and the answer is lost",
              "duv init " + b.shown, true);
        return;
    }
    std::vector<text_line> lines = split_lines(bytes);
    std::size_t wanted = header_lines + static_cast<std::size_t>(values.entry_count);
    if (lines.size() < wanted)
        b.add(values.list_file,
              std::to_string(lines.size()) + " of its " + std::to_string(wanted) +
                  " lines: the next confirmed answer stops " + std::string(program) + " with " +
                  error_text(error_input_past_end) + ", and the answer is lost",
              "duv init --force " + b.shown + " (makes both lists anew; their entries are lost)", true);
    std::vector<std::string> texts;
    for (const place& at : places_of(bytes, lines, values.entry_count))
        texts.push_back(at.text);
    check_entries(b, values.list_file, texts);
}

void check_bbs_list(board& b)
{
    std::string bytes, why;
    looked found = read_named(bbs_list_file, bytes, why);
    if (found == looked::unreadable)
        add_unreadable(b, bbs_list_file, why,
                       "the next confirmed answer stops DUVBBS with a run-time error, and the answer is lost",
                       " (the next confirmed answer makes the list anew)");
    if (found != looked::read)
        return;  // the first confirmed answer makes a missing one
    std::vector<std::string> texts;
    for (const bbs_entry& entry : bbs_entries_of(bytes, split_lines(bytes)))
        texts.push_back(entry.board_name + entry.phone + entry.sysop + entry.software + entry.baud);
    check_entries(b, bbs_list_file, texts);
}

// A new file beside a name is left only by a run that was cut off.
void check_leftovers(board& b, const std::string& directory, const std::string& shown)
{
    std::vector<std::string> names;
    if (!directory_names(directory, names))
        return;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (name.size() > 5 && name.starts_with('.') && name.ends_with(".new"))
            b.findings.push_back({shown + "/" + name, "left over from a run that was cut off",
                                  "nothing: the next run that writes " + name.substr(1, name.size() - 5) +
                                      " replaces it",
                                  false});
}

// What a DOS run of the programs leaves where it stopped between removing a
// name and the rename: a new file beside its name, perhaps torn, or alone,
// whole, in the name's place. `who` is the run that mends it.
void check_dos_new_file(board& b, const std::string& shown, std::string_view name, const std::string& who)
{
    std::string path = dos_new_file(name);
    if (path.empty())
        return;
    std::string base = base_of(path), name_base = base_of(complete_name_quietly(name));
    if (exists(complete_name_quietly(name)))
        b.findings.push_back({shown + "/" + base, "left over beside " + name_base + " from a DOS run that was stopped; "
                              "harmless", "nothing: the next " + who + " removes it", false});
    else
        b.findings.push_back({shown + "/" + base, "the new contents of " + name_base + ", which is missing: a DOS "
                              "run stopped before its rename", "nothing: the next " + who + " puts it in place", false});
}

void check_lock(board& b, std::string_view name, std::string_view program)
{
    std::string path = complete_name_quietly(name);
    if (path.empty() || lock_is_free(path))
        return;
    b.add(name,
          "held now: " + std::string(program) + " waits 10 s for it and then stops with " +
              error_text(error_permission_denied),
          "let the run that holds it end; if it stays held, end the process that holds it", true);
}

// Every check, in the board's MISC.
void check_board(board& b)
{
    check_answer_file(b, duviner_values.answer_file, "DUVINER", 6);
    check_answer_file(b, duvfile_values.answer_file, "DUVFILE", 6);
    check_answer_file(b, bbs_answer_file, "DUVBBS", record_lines);
    check_rolling_list(b, duviner_values, "DUVINER");
    check_rolling_list(b, duvfile_values, "DUVFILE");
    check_bbs_list(b);
    check_lock(b, duviner_values.lock_file, "DUVINER");
    check_lock(b, duvfile_values.lock_file, "DUVFILE");
    check_lock(b, bbs_lock_file, "DUVBBS");

    // The install road goes up from MISC and into MENU by name.
    std::string menu = complete_name_quietly("../MENU");
    std::string menu_shown = b.shown + "/../MENU";
    check_leftovers(b, ".", b.shown);
    for (const known_file& file : known_files())
        check_dos_new_file(b, b.shown, file.name, "run of " + std::string(file.program));
    if (menu.empty() || !is_directory(menu)) {
        b.findings.push_back({menu_shown,
                              "missing: an install of the menu command writes AUTO.MNU into the directory "
                              "above MISC instead",
                              "make it: mkdir " + menu_shown, true});
    } else {
        check_leftovers(b, menu, menu_shown);
        check_dos_new_file(b, menu_shown, "../MENU/AUTO.MNU", "install of a menu command");
        std::string lock = complete_name_quietly("../MENU/AUTO.LCK");
        if (!lock.empty() && !lock_is_free(lock))
            b.findings.push_back({menu_shown + "/AUTO.LCK",
                                  "held now: an install waits 10 s for it and then stops with " +
                                      error_text(error_permission_denied),
                                  "let the run that holds it end", true});
    }
}

}  // namespace

int run_doctor(const arguments& args)
{
    parsed p = parse("doctor", args, {});
    if (p.operands.size() > 1)
        usage_error("doctor", "give at most one MISC-DIRECTORY");
    std::string misc = p.operands.empty() ? "." : p.operands[0];
    while (misc.size() > 1 && misc.ends_with('/'))
        misc.pop_back();
    if (!is_directory(misc))
        fail(misc + ": " + (exists(misc) ? "not a directory" : "no such directory"));
    target t;
    t.directory = misc;
    enter(t);

    board b{misc, {}};
    now_at(misc);
    guarded([&] { check_board(b); });

    std::string out;
    bool spoiled = false;
    for (const finding& f : b.findings) {
        out += f.file + ": " + f.what + "; mend: " + f.mend + "\n";
        spoiled = spoiled || f.spoils_runs;
    }
    if (b.findings.empty())
        out = misc + ": all well\n";
    print(out);
    return spoiled ? exit_failed : exit_done;
}
