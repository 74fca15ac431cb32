// duv door: the front of the door (door/), its words and options.
//
//     duv door wall|files|bbs [--misc DIR] [--idle SECONDS] [--utf8] DROPFILE
//
// Options may stand before or after the other words, each also as
// "--misc=DIR" and "--idle=SECONDS". The door's own failures (a bad drop
// file, a caller who hangs up) it reports itself, to its log; only a
// command line it cannot take ends here, as a usage error.
#include "door.h"
#include "duv_command.h"
#include "duv_platform.h"

namespace {

int seconds_of(const std::string& text)
{
    int seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || seconds > 100000)
            usage_error("door", "--idle takes a number of seconds, not '" + text + "'");
        seconds = seconds * 10 + (c - '0');
    }
    if (text.empty() || seconds == 0)
        usage_error("door", "--idle takes a number of seconds above 0, not '" + text + "'");
    return seconds;
}

}  // namespace

int run_door_command(const arguments& args)
{
    door_settings settings;
    std::vector<std::string> words;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string_view name) {
            if (arg.size() > name.size())
                return arg.substr(name.size() + 1);
            if (i + 1 == args.size())
                usage_error("door", std::string(name) + " needs a value");
            return args[++i];
        };
        if (options_done || arg == "-" || !arg.starts_with("-")) {
            words.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            parse("door", {arg}, {});  // shows the help
        } else if (arg == "--misc" || arg.starts_with("--misc=")) {
            settings.misc = value("--misc");
            if (settings.misc.empty())
                usage_error("door", "--misc needs a directory");
        } else if (arg == "--idle" || arg.starts_with("--idle=")) {
            settings.idle_seconds = seconds_of(value("--idle"));
        } else if (arg == "--utf8") {
            settings.utf8 = true;
        } else {
            usage_error("door", "unknown option '" + arg + "'");
        }
    }
    if (words.size() != 2)
        usage_error("door", "give the list (wall, files or bbs) and the DROPFILE");
    if (words[0] == "wall")
        settings.list = door_list::wall;
    else if (words[0] == "files")
        settings.list = door_list::files;
    else if (words[0] == "bbs")
        settings.list = door_list::bbs;
    else
        usage_error("door", "'" + words[0] + "' is none of wall, files and bbs");
    settings.drop_file = words[1];
    return run_door(settings, run_step);
}
