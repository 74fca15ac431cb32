// duv: the sysop's command for the wall, the lists and a board's files.
//
// One command with subcommands, on the programs' own runtime: a list file
// is opened by the programs' name rules, changed under the program's lock
// and written through the runtime's crash-safe writer. A failure says what
// happened to which file and that nothing changed; exit 0 on success, 1 on
// a failure, 2 on a usage error.
#include <algorithm>

#include "duv_command.h"
#include "duv_platform.h"
#include "frame.h"
#include "line_file.h"

namespace {

// What guarded puts into its message when a step fails: the name to show, and the program whose
// lock was being taken, if that was the step. The body fills it in as it goes, through now_at and
// now_at_lock, so each must be called before the step it describes.
struct step_place {
    std::string shown;
    std::string program;  // set while a program's lock is being taken
};
// One copy for the whole process. guarded empties it before each body, so a message can't carry a
// name left by an earlier one.
step_place now;
// What a body has already written when a later step stops it.
std::string already_done;

// The text that "duv help NAME" and "duv NAME --help" both print. A row of the table without
// details, as that of help itself, gets the usage line and the summary alone, with no blank line
// after them.
std::string help_of(const subcommand& command)
{
    std::string text = "usage: duv " + std::string(command.name) + " " + std::string(command.synopsis) + "\n" +
                       std::string(command.summary) + "\n";
    if (!command.details.empty())
        text += "\n" + std::string(command.details);
    return text;
}

std::string overview()
{
    std::string text =
        "usage: duv SUBCOMMAND ...\n"
        "The sysop's command for the one-liner wall (LINES.DAT), the file-request\n"
        "list (FILES.DAT) and the BBS list (DUVBBS.ASC).\n\n";
    for (const subcommand& command : subcommands()) {
        std::string name(command.name);
        // Pads the name to a column of eight. The longest names in the table have six letters,
        // which leaves two spaces before the summary; a name of more than eight would be cut short
        // here.
        name.resize(8, ' ');
        text += "  " + name + std::string(command.summary) + "\n";
    }
    text += "\n\"duv SUBCOMMAND --help\" or \"duv help SUBCOMMAND\" tells more.\n";
    return text;
}

// An exact match, letter case included. The pointer leads into the static table of subcommands()
// and so stays good until the program ends; nullptr where no row has the name.
const subcommand* find_subcommand(std::string_view name)
{
    for (const subcommand& command : subcommands())
        if (command.name == name)
            return &command;
    return nullptr;
}

int run_help(const arguments& args)
{
    if (args.empty()) {
        print(overview());
        return exit_done;
    }
    const subcommand* command = find_subcommand(args[0]);
    // usage_error throws, so past this point the pointer is not null.
    if (!command || args.size() > 1)
        usage_error("help", "no subcommand '" + args[0] + "'");
    print(help_of(*command));
    return exit_done;
}

// Thrown by parse when it meets --help, and caught in main, so that a subcommand's code stops at
// once and needs no branch for it. main uses the result of its lookup without a test: the name
// given to parse must be one in the table.
struct help_request {
    std::string_view command;
};

// Turns a thrown duv_exit into standard error text and main's exit status. Each message gets its
// own "duv: " in front, and the usage line, which only usage errors carry, comes last without one.
int report(const duv_exit& failure)
{
    std::string text;
    for (const std::string& message : failure.messages)
        text += "duv: " + message + "\n";
    if (!failure.usage.empty())
        text += failure.usage + "\n";
    say(text);
    return failure.status;
}

}  // namespace

// Built at the first call and kept, so references and pointers into it may be held. The order of
// the rows is the order in which overview shows them. Each row holds the name, the synopsis, the
// summary, the details and the function that main calls with the words after the name.
const std::vector<subcommand>& subcommands()
{
    static const std::vector<subcommand> table = {
        {"list", "FILE", "show the places of a rolling list or the entries of the BBS list",
         "FILE is a LINES.DAT, FILES.DAT or DUVBBS.ASC, in any letter case, in any\n"
         "directory. Each place or entry is shown on one line with its number, as\n"
         "UTF-8 text without pipe codes; control bytes are shown as visible symbols.\n",
         run_list},
        {"remove", "FILE N...", "remove entries by number",
         "In a rolling list the entries below move up and empty places fill the end;\n"
         "in the BBS list the entry's three lines go. Every other byte stays as it\n"
         "was. Takes the program's lock and writes through its crash-safe writer.\n",
         run_remove},
        {"edit", "FILE N TEXT", "give place N of a rolling list a new text",
         "TEXT is what follows the entry prefix, in UTF-8; it is turned into code\n"
         "page 437 and put through the callers' control-byte rule. A character that\n"
         "code page 437 lacks is an error, and nothing changes.\n",
         run_edit},
        {"export", "[--format=json|csv] [--plain] FILE", "write the entries as JSON or CSV",
         "JSON (the default) is an array of objects: number and text for a rolling\n"
         "list; board_name, phone, sysop, software and baud for the BBS list. CSV\n"
         "has a header row. The BBS list's fields lose their trailing padding.\n"
         "--plain takes the pipe codes out.\n",
         run_export},
        {"import", "CSV FILE", "append the rows of a CSV file to the BBS list",
         "FILE is a DUVBBS.ASC. The CSV's header row names the columns board_name,\n"
         "phone, sysop, software and baud. Each row becomes one entry, fitted and\n"
         "written as DUVBBS writes it, all under its lock; a row that cannot be\n"
         "turned into code page 437 stops the import, and nothing is appended.\n",
         run_import},
        {"reset", "FILE", "write the program's reset record over an answer file",
         "FILE is a DUVINER.ASW, DUVFILE.ASW or DUVBBS.ASW. The answers in it are\n"
         "lost; the way out for an answer file that stops every run with error 62.\n",
         run_reset},
        {"init", "[--force] MISC-DIRECTORY|LIST-FILE", "make the first LINES.DAT and FILES.DAT",
         "Each list that is missing gets the program's header and one empty place\n"
         "per entry; a list that is there, found ignoring letter case, is kept, and\n"
         "init says so. With --force it is made anew under its own name, and its\n"
         "entries are lost. Given a LINES.DAT or FILES.DAT, init makes that list alone.\n",
         run_init},
        {"repair", "FILE", "give a rolling list that lost lines all its lines back",
         "FILE is a LINES.DAT or FILES.DAT short of lines, which stops the next\n"
         "confirmed answer. It gets the program's header as init writes it; every\n"
         "entry line that is still there keeps its place, and empty places fill the\n"
         "rest. Takes the program's lock and writes through its crash-safe writer.\n",
         run_repair},
        {"doctor", "[MISC-DIRECTORY]", "check a board's files and say how to mend them",
         "Checks MISC (default: the current directory) and the MENU beside it. A\n"
         "finding's mend is a command to type as printed; it mends that finding and\n"
         "changes no other file. Exit 1 when a finding will stop or spoil a run of\n"
         "a program, else 0.\n",
         run_doctor},
        {"view", "[--color=auto|always|never] [--html|--ansi|--png=OUT.png] FILE...",
         "show display files as callers see them",
         "FILE \"-\" is standard input. --html writes a standalone HTML page; --ansi\n"
         "code page 437 with ANSI colours in place of the pipe codes; --png a picture\n"
         "in the 80-column VGA look (one FILE; where built with libansilove, which\n"
         "the cross builds and the Windows builds are not).\n",
         run_view},
        {"net", "[import|export] [--all] [MISC-DIRECTORY]", "share the wall and the BBS list over echomail",
         "By DUVNET.INI in MISC (default: the current directory). import takes in\n"
         "what the tosser stored in the areas' JAM bases since the last import;\n"
         "export posts the new local entries as a packet into the tosser's inbound\n"
         "(the first export of a list marks its entries sent; --all posts them);\n"
         "without either, import and then export. Prints one line of counts.\n",
         run_net},
        {"help", "[SUBCOMMAND]", "show this overview, or a subcommand's help", "", run_help},
    };
    return table;
}

// Never returns: it throws a duv_exit with status 2 that main reports. The usage line is added
// only where the command is in the table.
void usage_error(std::string_view command, const std::string& message)
{
    const subcommand* known = find_subcommand(command);
    std::string usage = known ? "usage: duv " + std::string(known->name) + " " + std::string(known->synopsis) : "";
    throw duv_exit{exit_usage, {std::string(command) + ": " + message}, usage};
}

// Neither form returns; callers count on that and go on as if the failed case were gone. Both end
// in exit status 1, without a usage line.
void fail(const std::string& message) { throw duv_exit{exit_failed, {message}, {}}; }
void fail(const std::vector<std::string>& messages) { throw duv_exit{exit_failed, messages, {}}; }

// Sorts the words into operands and options, each in the order given. An option that takes a value
// stands in `known` with its "=" at the end: with "--format=" and "--plain" known, "--format=csv"
// passes, while "--format" alone and "--plain=x" are unknown options. The whole word is kept, and
// option_value takes the value out later. A lone "-" is an operand.
parsed parse(std::string_view command, const arguments& args, const std::vector<std::string_view>& known)
{
    parsed result;
    bool options_done = false;
    for (const std::string& arg : args) {
        if (options_done || arg == "-" || !arg.starts_with("-")) {
            result.operands.push_back(arg);
        } else if (arg == "--") {
            // From here on every word is an operand, so a file whose name begins with "-" can be
            // given, and even "--help" is taken as a name.
            options_done = true;
        } else if (arg == "--help") {
            // Words are checked from left to right: an unknown option before --help is still an
            // error, one after it is not looked at.
            throw help_request{command};
        } else {
            // Without a "=", find gives npos and substr keeps the whole word.
            std::string_view name = std::string_view(arg).substr(0, arg.find('='));
            bool takes_value = arg.find('=') != std::string::npos;
            bool found = false;
            for (std::string_view option : known)
                found = found || option == (takes_value ? std::string(name) + "=" : std::string(name));
            if (!found)
                usage_error(command, "unknown option '" + arg + "'");
            result.options.push_back(arg);
        }
    }
    return result;
}

// The part after "NAME=": "--format=csv" with the name "--format" gives "csv". An option of
// another name and one with nothing after its "=" both give an empty string, so a caller can't
// tell the two apart by the result.
std::string option_value(std::string_view option, std::string_view name)
{
    // The size test comes first, as it keeps the index that follows inside the word.
    if (option.size() > name.size() && option.starts_with(name) && option[name.size()] == '=')
        return std::string(option.substr(name.size() + 1));
    return {};
}

namespace {

bool starts_with_drive(std::string_view name)
{
    // Setting bit 0x20 makes a capital letter small ("C", 0x43, becomes "c", 0x63), and no byte
    // but a letter lands between a and z. A name under two characters gives 0, which fails the
    // range test before name[1] is read.
    char c = name.size() >= 2 ? static_cast<char>(name[0] | 0x20) : 0;
    return c >= 'a' && c <= 'z' && name[1] == ':';
}

// Both "/" and a backslash separate the components, and a name may begin with a
// drive ("C:LINES.DAT" is LINES.DAT in drive C's current directory), as
// the programs' names take them.
}  // namespace

// Splits an operand at its last separator, without looking at the disk: "misc/LINES.DAT" gives
// "misc" and "LINES.DAT", a bare name gives the directory ".", and "C:LINES.DAT" gives "C:" and
// "LINES.DAT". `file` is left for file_target to set.
target path_target(const std::string& operand)
{
    target t;
    t.given = operand;
    std::size_t slash = operand.find_last_of("/\\");
    std::size_t root = starts_with_drive(operand) ? 2 : 0;  // where "/" alone would stand
    if (slash == std::string::npos) {
        t.directory = root ? operand.substr(0, 2) : ".";
        t.name = operand.substr(root);
    } else {
        // A separator that is itself the root stays with the directory: "/LINES.DAT" gives "/",
        // not an empty string, and "C:\LINES.DAT" gives "C:\", not "C:", which would mean the
        // drive's current directory.
        t.directory = operand.substr(0, slash == root ? slash + 1 : slash);
        t.name = operand.substr(slash + 1);
    }
    // Kept before the backslashes are turned, so that messages show the directory as it was typed.
    t.given_directory = t.directory;
    for (char& c : t.directory)
        if (c == '\\')
            c = '/';
    return t;
}

// Goes by the name alone; the file need not exist. On return `file` is set, which
// take_program_lock, read_list and write_list rely on without a test.
target file_target(std::string_view command, const std::string& operand, bool answer_file)
{
    target t = path_target(operand);
    t.file = answer_file ? answer_file_named(t.name) : list_file_named(t.name);
    if (!t.file)
        usage_error(command, "'" + operand + "' is not a " +
                                 (answer_file ? "DUVINER.ASW, DUVFILE.ASW or DUVBBS.ASW"
                                              : "LINES.DAT, FILES.DAT or DUVBBS.ASC"));
    return t;
}

// Changes the current directory of the whole process. It must come before the lock, read and write
// steps, which use bare file names, and any other relative path from the command line no longer
// means the same after it.
void enter(const target& t)
{
    std::string why;
    if (!change_to_directory(t.directory, why))
        fail((t.given_directory.empty() ? t.directory : t.given_directory) + ": " + why + "; nothing changed");
}

// The spelling in the directory of the path's last component. Where the directory can't be listed,
// the path has no separator or nothing matches, the component comes back as it was.
std::string stored_name(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    std::vector<std::string> names;
    if (slash == std::string::npos || !directory_names(slash == 0 ? "/" : path.substr(0, slash), names))
        return name;
    // Folds only ASCII letters; other bytes must match exactly.
    auto upper = [](std::string text) {
        for (char& c : text)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        return text;
    };
    // An exact match goes first: a directory that tells letter case apart may hold both
    // "lines.dat" and "LINES.DAT", and the path means one of them.
    if (std::find(names.begin(), names.end(), name) != names.end())
        return name;
    for (const std::string& stored : names)
        if (upper(stored) == upper(name))
            return stored;
    return name;
}

std::size_t entry_number(std::string_view command, const std::string& operand)
{
    std::size_t number = 0;
    for (char c : operand) {
        // The limit is tested before each digit is added, so the number can't overflow: after
        // 100000 one more digit is taken, up to 1000009, and the next is refused. Whether the list
        // has such an entry is for the caller to check.
        if (c < '0' || c > '9' || number > 100000)
            usage_error(command, "'" + operand + "' is not an entry number");
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    if (operand.empty() || number == 0)
        usage_error(command, "'" + operand + "' is not an entry number (they begin at 1)");
    return number;
}

// Empties the program too, so a "permission denied" on a file after the lock was taken is not
// reported as a held lock.
void now_at(const std::string& shown) { now = {shown, {}}; }
void now_at_lock(const std::string& shown, std::string_view program) { now = {shown, std::string(program)}; }

void now_done(const std::string& what) { already_done = what; }

// Runs a body of runtime steps and turns the error number that run_step gives back, 0 for none,
// into a duv_exit. The message is made of what the body left in `now` and `already_done`, so both
// are cleared first.
void guarded(const std::function<void()>& body)
{
    now = {};
    already_done.clear();
    int number = run_step(body);
    if (number == 0)
        return;
    // After roll_forward has renamed a file, "nothing changed" would be untrue; the text it left
    // through now_done is said instead.
    std::string outcome = already_done.empty() ? "nothing changed" : already_done + ", nothing else changed";
    if (!now.program.empty() && number == error_permission_denied)
        fail(now.shown + ": a run of " + now.program + " holds this lock; try again when it has ended; " +
             outcome);
    fail(now.shown + ": " + std::string(error_message(number)) + " (error " + std::to_string(number) + "); " +
         outcome);
}

namespace {

// A file beside the target, named as the target was given.
std::string beside(const target& t, std::string_view name)
{
    // Relies on the name being the end of the operand, as path_target cuts it: "misc/LINES.DAT"
    // less its nine last characters leaves "misc/".
    return t.given.substr(0, t.given.size() - t.name.size()) + std::string(name);
}

}  // namespace

void take_program_lock(const target& t)
{
    // Set before the lock is tried, since guarded tells a held lock from other errors by the
    // program named here.
    now_at_lock(beside(t, t.file->lock_file), t.file->program);
    take_lock(t.file->lock_file);
}

std::string read_list(const target& t)
{
    now_at(t.given);
    std::string path = complete_name(t.file->name);
    std::string bytes, why;
    failure kind = failure::none;
    if (!read_whole(path, bytes, why, &kind)) {
        // Still held by another after the wait: where the programs stop with 70.
        if (kind == failure::sharing_violation)
            why = std::string(error_message(error_permission_denied)) + " (error " +
                  std::to_string(error_permission_denied) + ")";
        fail(t.given + ": " + why + "; nothing changed");
    }
    return bytes;
}

// Has no test of its own for a failure: now_at names the file for the message that guarded makes
// of a runtime error.
void write_list(const target& t, const std::string& bytes)
{
    now_at(t.given);
    open_file(t.file->name, 1, file_mode::output);
    write_text(1, bytes);
    end_statement();
    close_file(1);
}

// Output that can't be written ends the command with status 1, so a caller that redirects it
// learns that it is incomplete.
void print(std::string_view text)
{
    std::string why;
    if (!put_text(1, text, why))
        fail("standard output: " + why);
}

void print_bytes(std::string_view bytes)
{
    std::string why;
    if (!put_bytes(1, bytes, why))
        fail("standard output: " + why);
}

// Nowhere is left to report a failure of this.
void say(std::string_view text)
{
    std::string why;
    put_text(2, text, why);
}

int main(int argc, char** argv)
{
    use_duv_platform();
    arguments args = command_words(argc, argv);
    std::string_view name = args.empty() ? "" : std::string_view(args[0]);
    try {
        if (args.empty()) {
            // Without a subcommand the overview is an error message, on standard error with status
            // 2; asked for with --help it is the output, with status 0.
            say(overview());
            return exit_usage;
        }
        if (name == "--help" || name == "-h") {
            print(overview());
            return exit_done;
        }
        if (name == "--version") {
            print("duv " DUV_VERSION "\n");
            return exit_done;
        }
        const subcommand* command = find_subcommand(name);
        if (!command) {
            say("duv: no subcommand '" + std::string(name) + "'; \"duv help\" lists them\n");
            return exit_usage;
        }
        return command->run(arguments(args.begin() + 1, args.end()));
    } catch (const help_request& request) {
        // A try of its own, because the duv_exit handler below doesn't catch what is thrown inside
        // this handler, and print may fail here too.
        try {
            print(help_of(*find_subcommand(request.command)));
        } catch (const duv_exit& failure) {
            return report(failure);
        }
        return exit_done;
    } catch (const duv_exit& failure) {
        return report(failure);
    }
}
