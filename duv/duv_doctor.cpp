// duv doctor: what in a board's MISC and MENU will stop or spoil a run of
// the programs, and the command that mends each finding: typed as printed,
// in the system's command interpreter, it mends that finding and changes no
// other file. A held lock has no such command: the run that holds it ends.
#include <algorithm>

#include "bbs_list.h"
#include "cp437.h"
#include "dos_new_files.h"
#include "duv_command.h"
#include "duv_doctor_net.h"
#include "duv_platform.h"
#include "frame.h"
#include "line_file.h"
#include "strings.h"
#include "updater_values.h"

namespace {

struct finding {
    std::string file;
    std::string what;    // what the programs will do about it, and what the mend costs
    std::string mend;    // a command to type as printed; empty where none mends it
    std::string advice;  // what to do where no command does
    bool spoils_runs;
};

// A path in a mend: one word of the command line. Only cmd.exe refuses one
// (for a %, which cmd.exe expands only around a variable's name it has):
// quoted all the same, as the system's own commands' paths are.
std::string word(const std::string& path)
{
    std::string quoted;
    return quoted_word(path, quoted) ? quoted : "\"" + path + "\"";
}

// A shown directory and a name in it; no separator after a root ("/",
// "C:\\") or a drive alone ("C:", that drive's current directory).
std::string joined(const std::string& directory, std::string_view name)
{
    bool ends = !directory.empty() && (directory.back() == shown_separator() || directory.back() == ':');
    return directory + (ends ? "" : std::string(1, shown_separator())) + std::string(name);
}

struct board {
    std::string shown;  // MISC as given, with the system's separator, for the paths in messages
    std::vector<finding> findings;

    std::string join(std::string_view name) const { return joined(shown, name); }
    // The name as it is stored where the programs find it.
    std::string stored(std::string_view name) const
    {
        std::string path = complete_name_quietly(name);
        return path.empty() ? std::string(name) : stored_name(path);
    }
    std::string path_of(std::string_view name) const { return join(stored(name)); }
    void add(std::string_view name, std::string what, std::string mend, bool spoils)
    {
        findings.push_back({path_of(name), std::move(what), std::move(mend), {}, spoils});
    }
    void advise(std::string_view name, std::string what, std::string advice, bool spoils)
    {
        findings.push_back({path_of(name), std::move(what), {}, std::move(advice), spoils});
    }
};

enum class looked { missing, unreadable, read };

// The file by the programs' name rules; where it is missing beside the new
// file of a DOS run, that file, which the next run puts in its place. A file
// that is there but cannot be read says why in `why`, and what failed in `kind`.
looked read_named(std::string_view name, std::string& bytes, std::string& why, failure& kind)
{
    std::string path = complete_name_quietly(name);
    if (!path.empty() && !exists(path))
        path = dos_new_file(name);
    if (path.empty())
        return looked::missing;
    return read_whole(path, bytes, why, &kind) ? looked::read : looked::unreadable;
}

// A name beside the file that nothing has yet: NAME.old, else NAME.old2, ...
std::string free_name(const std::string& name)
{
    std::string aside = name + ".old";
    for (int k = 2; exists(aside); ++k)
        aside = name + ".old" + std::to_string(k);
    return aside;
}

// A file the programs cannot read stops them as surely as a missing one,
// but duv init keeps a name that is there: the mend is to the file itself.
// A directory in its place is moved aside; what makes the file anew after
// that is `then_command` (run after "&&"), else `then_words` say who does.
void add_unreadable(board& b, std::string_view name, std::string why, failure kind, const std::string& stops,
                    const std::string& then_command, const std::string& then_words)
{
    std::string path = b.path_of(name);
    bool directory = is_directory(complete_name_quietly(name));
    if (directory)
        why = "Is a directory";
    std::string what = "cannot be read: " + why + ", so " + stops;
    if (directory) {
        std::string mend = move_command(path, b.join(free_name(b.stored(name))));
        if (!then_command.empty())
            b.add(name, what + "; the mend moves the directory aside and makes the file",
                  mend + " && " + then_command, true);
        else
            b.add(name, what + "; the mend moves the directory aside, and " + then_words, mend, true);
    } else if (kind == failure::access_denied) {
        b.add(name, what + "; the programs read and write it", allow_access_command(path), true);
    } else if (kind == failure::sharing_violation) {
        b.advise(name, what, "let the program that holds it open let go of it", true);
    } else {
        b.advise(name, what, "check the disk that holds it", true);
    }
}

std::string error_text(int number)
{
    return "error " + std::to_string(number) + " (" + std::string(error_message(number)) + ")";
}

void check_answer_file(board& b, std::string_view name, std::string_view program, std::size_t record)
{
    std::string bytes, why;
    failure kind = failure::none;
    looked found = read_named(name, bytes, why, kind);
    if (found == looked::unreadable)
        add_unreadable(b, name, why, kind, "every run of " + std::string(program) + " stops with a run-time error",
                       "", "the host makes the answer file anew");
    if (found != looked::read)
        return;  // the host makes a missing one with the first answers
    std::size_t count = split_lines(bytes).size();
    if (count % record != 0)
        b.add(name,
              std::to_string(count) + " lines, not whole records of " + std::to_string(record) + ": every run of " +
                  std::string(program) + " stops with " + error_text(error_input_past_end) +
                  "; the mend loses the answers in it",
              "duv reset " + word(b.path_of(name)), true);
}

// An entry of a rolling list gets its text back without the control
// bytes, as the programs would have taken it from a caller, where that text
// can be typed as one word; else, and in the BBS list, the mend takes it out.
void check_entries(board& b, std::string_view name, const std::vector<std::string>& texts, bool rolling)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!has_control_bytes(texts[i]))
            continue;
        std::string path = word(b.path_of(name)), number = std::to_string(i + 1), cleaned;
        std::string what = "entry " + number + " holds control bytes, which go to callers' terminals as they are";
        std::string text = cp437_to_utf8(callers_text(entry_text(texts[i])));
        // A text that begins with "-" would be taken for an option.
        if (rolling && quoted_word(text, cleaned))
            b.add(name, what + "; the mend takes them out",
                  "duv edit " + path + " " + number + (text.starts_with('-') ? " -- " : " ") + cleaned, false);
        else
            b.add(name, what + "; the mend takes the entry out", "duv remove " + path + " " + number, false);
    }
}

void check_rolling_list(board& b, const updater_values& values, std::string_view program)
{
    std::string bytes, why;
    failure kind = failure::none;
    looked found = read_named(values.list_file, bytes, why, kind);
    std::string stops = "the next confirmed answer stops " + std::string(program);
    if (found == looked::unreadable) {
        add_unreadable(b, values.list_file, why, kind, stops + " with a run-time error, and the answer is lost",
                       "duv init " + word(b.path_of(values.list_file)), "");
        return;
    }
    if (found == looked::missing) {
        b.add(values.list_file,
              "missing: " + stops + " with " + error_text(error_file_not_found) + ", and the answer is lost",
              "duv init " + word(b.path_of(values.list_file)), true);
        return;
    }
    std::vector<text_line> lines = split_lines(bytes);
    std::size_t wanted = header_lines + static_cast<std::size_t>(values.entry_count);
    if (lines.size() < wanted)
        b.add(values.list_file,
              std::to_string(lines.size()) + " of its " + std::to_string(wanted) + " lines: " + stops + " with " +
                  error_text(error_input_past_end) + ", and the answer is lost; the mend keeps the entries it has",
              "duv repair " + word(b.path_of(values.list_file)), true);
    std::vector<std::string> texts;
    for (const place& at : places_of(bytes, lines, values.entry_count))
        texts.push_back(at.text);
    check_entries(b, values.list_file, texts, true);
}

void check_bbs_list(board& b)
{
    std::string bytes, why;
    failure kind = failure::none;
    looked found = read_named(bbs_list_file, bytes, why, kind);
    if (found == looked::unreadable)
        add_unreadable(b, bbs_list_file, why, kind,
                       "the next confirmed answer stops DUVBBS with a run-time error, and the answer is lost", "",
                       "the next confirmed answer makes the list anew");
    if (found != looked::read)
        return;  // the first confirmed answer makes a missing one
    std::vector<std::string> texts;
    for (const bbs_entry& entry : bbs_entries_of(bytes, split_lines(bytes)))
        texts.push_back(entry.board_name + entry.phone + entry.sysop + entry.software + entry.baud);
    check_entries(b, bbs_list_file, texts, false);
}

// A new file beside a name is left only by a run that was cut off, unless
// a run that holds the file's lock is writing it now. `lock_of` names that
// lock for a file's name ("" for none).
void check_leftovers(board& b, const std::string& directory, const std::string& shown,
                     const std::function<std::string(const std::string&)>& lock_of)
{
    std::vector<std::string> names;
    if (!directory_names(directory, names))
        return;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.size() <= 5 || !name.starts_with('.') || !name.ends_with(".new"))
            continue;
        std::string written = name.substr(1, name.size() - 5);
        std::string lock = lock_of(written);
        if (!lock.empty() && !lock_is_free(lock))
            continue;
        std::string path = joined(shown, name);
        b.findings.push_back({path,
                              "left over from a run that was cut off; the next run that writes " + written +
                                  " replaces it",
                              remove_command(path), {}, false});
    }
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
    // Nothing to mend by hand: the next run does what is needed, under its lock.
    if (exists(complete_name_quietly(name)))
        b.findings.push_back({joined(shown, base),
                              "left over beside " + name_base + " from a DOS run that was stopped; harmless",
                              {}, "nothing: the next " + who + " removes it", false});
    else
        b.findings.push_back({joined(shown, base),
                              "the new contents of " + name_base +
                                  ", which is missing: a DOS run stopped before its rename",
                              {}, "nothing: the next " + who + " puts it in place", false});
}

void check_lock(board& b, std::string_view name, std::string_view program)
{
    std::string path = complete_name_quietly(name);
    if (path.empty() || lock_is_free(path))
        return;
    b.advise(name,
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
    std::string menu_shown = b.join(std::string("..") + shown_separator() + "MENU");
    check_leftovers(b, ".", b.shown, [](const std::string& written) {
        const known_file* file = list_file_named(written);
        file = file ? file : answer_file_named(written);
        return file ? complete_name_quietly(file->lock_file) : std::string();
    });
    for (const known_file& file : known_files())
        check_dos_new_file(b, b.shown, file.name, "run of " + std::string(file.program));
    if (menu.empty() || !is_directory(menu)) {
        b.findings.push_back({menu_shown,
                              "missing: an install of the menu command writes AUTO.MNU into the directory "
                              "above MISC instead",
                              make_directory_command(menu_shown), {}, true});
    } else {
        check_dos_new_file(b, menu_shown, "../MENU/AUTO.MNU", "install of a menu command");
        std::string lock = complete_name_quietly("../MENU/AUTO.LCK");
        check_leftovers(b, menu, menu_shown, [&](const std::string&) { return lock; });
        if (!lock.empty() && !lock_is_free(lock))
            b.findings.push_back({joined(menu_shown, "AUTO.LCK"),
                                  "held now: an install waits 10 s for it and then stops with " +
                                      error_text(error_permission_denied),
                                  {}, "let the run that holds it end", true});
    }
}

}  // namespace

int run_doctor(const arguments& args)
{
    parsed p = parse("doctor", args, {});
    if (p.operands.size() > 1)
        usage_error("doctor", "give at most one MISC-DIRECTORY");
    std::string misc = p.operands.empty() ? "." : p.operands[0];
    // A separator at the end goes, but not the one of a root ("/", "C:\\").
    while (misc.size() > 1 && (misc.ends_with('/') || misc.ends_with('\\')) &&
           !(misc.size() == 3 && misc[1] == ':'))
        misc.pop_back();
    if (!is_directory(misc))
        fail(misc + ": " + (exists(misc) ? "not a directory" : "no such directory"));
    target t;
    t.directory = misc;
    enter(t);

    board b{misc, {}};
    for (char& c : b.shown)
        if (c == '/' || c == '\\')
            c = shown_separator();
    now_at(misc);
    guarded([&] {
        check_board(b);
        for (net_finding& f : net_findings(b.shown, shown_separator()))
            b.findings.push_back({f.file, f.what, f.mend, f.advice, f.stops_net});
    });

    std::string out;
    bool spoiled = false;
    for (const finding& f : b.findings) {
        out += f.file + ": " + f.what + (f.mend.empty() ? "; " + f.advice : "; mend: " + f.mend) + "\n";
        spoiled = spoiled || f.spoils_runs;
    }
    if (b.findings.empty())
        out = misc + ": all well\n";
    print(out);
    return spoiled ? exit_failed : exit_done;
}
