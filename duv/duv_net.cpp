// duv net: the front of InterBBS (interbbs/), in a board's MISC directory.
#include <ctime>

#include "duv_command.h"
#include "duv_platform.h"
#include "net_failure.h"
#include "net_run.h"

namespace {

// Runs InterBBS once in a MISC directory: it reads the settings, then imports, exports, or does
// both in that order when neither word is given, and prints the summaries as one line. Callbacks
// carry file names and finished changes from that work to duv's own report, with the directory put
// before bare names. The clock is read just before the export.
net_clock clock_now()
{
    std::time_t now = std::time(nullptr);
    net_clock clock;
    clock.seconds = static_cast<std::uint32_t>(now);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
    if (const std::tm* local = std::localtime(&now))
        clock.local = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                       local->tm_hour,        local->tm_min,     local->tm_sec};
    return clock;
}

}  // namespace

int run_net(const arguments& args)
{
    parsed p = parse("net", args, {"--all"});
    bool all = !p.options.empty();
    std::vector<std::string> operands = p.operands;
    std::string what;
    if (!operands.empty() && (operands[0] == "import" || operands[0] == "export")) {
        what = operands[0];
        // With the word gone, only a directory may remain; one that is itself called import must
        // be given as ./import.
        operands.erase(operands.begin());
    }
    if (operands.size() > 1)
        usage_error("net", "give at most one MISC-DIRECTORY");
    if (all && what == "import")
        usage_error("net", "--all goes with export");
    std::string misc = operands.empty() ? "." : operands[0];
    if (!is_directory(misc))
        fail(misc + ": " + (exists(misc) ? "not a directory" : "no such directory"));
    target t;
    t.directory = t.given_directory = misc;
    enter(t);
    // "board" gives "board/", "board/" stays as it is, and the current directory adds nothing.
    std::string prefix = misc == "." ? "" : misc + (misc.ends_with('/') || misc.ends_with('\\') ? "" : "/");
    net_progress at;
    at.at_file = [&](const std::string& name) {
        bool outside = name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
        now_at(outside ? name : prefix + name);
    };
    // A later stop says what was changed by then, not "nothing changed".
    at.changed = [&](const std::string& what) {
        bool outside = what.find('/') != std::string::npos || what.starts_with("the packet");
        now_done(outside ? what : prefix + what);
    };

    std::string said;
    try {
        guarded([&] {
            at("DUVNET.INI");
            net_settings settings = read_settings();
            if (what != "export") {
                said = import_summary(net_import(settings, at));
                now_done("the import was made");
                // From here on, a stop during the export still tells the sysop that the import was
                // made.
                at.changed = [](const std::string& what) { now_done("the import was made; " + what); };
            }
            if (what != "import") {
                std::string sent = export_summary(net_export(settings, all, clock_now(), at));
                said = said.empty() ? sent : said + "; " + sent;
            }
        });
    } catch (const net_failure& failure) {
        bool ours = failure.message.starts_with("DUVNET.");
        fail((ours ? prefix : "") + failure.message);
    }
    print(said + "\n");
    return exit_done;
}
