// What duv net tells its caller as it goes, for the words of a stop: the
// file it is at now, and what it has changed so far.
#pragma once

#include <functional>
#include <string>

struct net_progress {
    std::function<void(const std::string&)> at_file;  // the file of the next step
    std::function<void(const std::string&)> changed;  // "the packet 6b000000.pkt was left in the inbound"

    void operator()(const std::string& file) const
    {
        if (at_file)
            at_file(file);
    }
    void done(const std::string& what) const
    {
        if (changed)
            changed(what);
    }
};
