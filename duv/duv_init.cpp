// The subcommands that make a list whole: init (the first list files, or
// new ones with --force) and repair (a rolling list cut short, filled up).
#include <array>

#include "board_owner.h"
#include "dos_new_files.h"
#include "duv_command.h"
#include "duv_platform.h"
#include "frame.h"
#include "line_file.h"
#include "strings.h"
#include "updater_values.h"

int run_init(const arguments& args)
{
    parsed p = parse("init", args, {"--force"});
    bool force = !p.options.empty();
    if (p.operands.size() != 1)
        usage_error("init", "give one MISC-DIRECTORY or list file");
    const std::string& operand = p.operands[0];
    const std::array<const known_file*, 2> both = {list_file_named(duviner_values.list_file),
                                                   list_file_named(duvfile_values.list_file)};
    // A list file by its name (found or not), else a directory for both lists.
    std::vector<const known_file*> lists(both.begin(), both.end());
    target t = path_target(operand);
    t.file = list_file_named(t.name);
    std::string prefix;  // before a list's name in messages
    if (t.file && t.file->rolling) {
        lists = {t.file};
        prefix = t.given.substr(0, t.given.size() - t.name.size());
    } else if (t.file) {
        usage_error("init", "'" + operand + "' is no LINES.DAT or FILES.DAT: the first confirmed answer makes it");
    } else {
        if (!is_directory(operand))
            fail(operand + ": " + (exists(operand) ? "not a directory" : "no such directory"));
        t.directory = t.given_directory = operand;
        prefix = operand.ends_with('/') || operand.ends_with('\\') ? operand : operand + "/";
    }
    enter(t);
    std::string said;
    guarded([&] {
        // The programs' locks where they have made them: a first tree has none.
        std::array<bool, 2> locked{};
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
            if (exists(path) && !force) {
                said += shown + " is there already and was kept; --force makes it anew\n";
                continue;
            }
            const updater_values* values = list->rolling;
            bool made = !exists(path);
            now_at(shown);
            open_file(values->list_file, 1, file_mode::output);
            for (std::string_view line : values->list_header)
                write_line(1, line);
            for (int entry = 0; entry < values->entry_count; ++entry)
                write_line(1, entry_prefix);
            close_file(1);
            if (made)
                give_board_owner(values->list_file, values->answer_file);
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
        std::size_t wanted = header_lines + static_cast<std::size_t>(values.entry_count);
        std::vector<std::string> header(values.list_header.begin(), values.list_header.end());
        // A header line too long for the programs is given its text again.
        bool header_fits = true;
        for (std::size_t k = 0; k < lines.size() && k < header.size(); ++k)
            header_fits = header_fits && line_text(bytes, lines[k]).size() <= longest_line;
        if (lines.size() >= wanted && header_fits) {
            said = t.given + " has all its " + std::to_string(wanted) + " lines; nothing to repair\n";
            return;
        }
        write_list(t, with_lines_filled(bytes, lines, header, std::string(entry_prefix), wanted));
    });
    print(said);
    return exit_done;
}
