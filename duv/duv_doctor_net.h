// duv doctor's checks of a board's InterBBS settings (DUVNET.INI), made
// only where that file is there.
#pragma once

#include <string>
#include <vector>

struct net_finding {
    std::string file;    // as shown to the sysop
    std::string what;
    std::string mend;    // a command to type as printed, or ""
    std::string advice;  // what to do where no command mends it
    bool stops_net;      // `duv net` stops on it
};

// Run in MISC, the current directory: `shown_misc` is MISC as the sysop sees
// it, and shown paths are joined with `separator`.
std::vector<net_finding> net_findings(const std::string& shown_misc, char separator);
