// How the InterBBS subsystem stops: a failure of its own, said in words
// that name the file (and line) at fault. The runtime's own stops (a list
// file that cannot be written) come through the runtime as ever.
#pragma once

#include <string>

struct net_failure {
    std::string message;  // "DUVNET.INI line 3: unknown key 'colour'"
};

[[noreturn]] inline void net_fail(std::string message) { throw net_failure{std::move(message)}; }
