// The caller as the door's flow sees them: keys in, text out, and the
// session's limits, over whatever connection the drop file named.
//
// Bytes from a socket pass the telnet filter first. A key is one byte the
// caller typed (with --utf8, one character made a code page 437 byte), an
// Enter (CR, LF, CR LF or CR NUL), a backspace (8 or 127), or something the
// door takes no notice of (another control byte, an escape sequence such
// as an arrow key's, read whole). Every wait is bounded by the idle limit
// and the minutes left; once the session has ended, for a hangup or a
// limit, every later read and write fails at once.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "door_platform.h"
#include "telnet.h"

enum class session_end { none, hangup, idle, time_up };

struct caller {
    caller_link* link = nullptr;
    bool telnet = false;
    bool utf8 = false;
    std::chrono::milliseconds idle_limit{180000};
    std::chrono::steady_clock::time_point session_deadline;
    session_end ended = session_end::none;

    // Input state between reads.
    telnet_filter filter;
    std::string pending;    // filtered bytes not yet taken as keys
    bool after_cr = false;  // an LF or NUL right after a CR is the same Enter
};

enum class key_kind { byte, enter, backspace, ignored };

struct key {
    key_kind kind = key_kind::ignored;
    unsigned char byte = 0;  // key_kind::byte: code page 437
};

// The caller on `link`, its session bounded by `minutes_left`.
caller make_caller(caller_link& link, bool utf8, int idle_seconds, long long minutes_left);

// The next key. False once the session has ended (`ended` says why); the
// idle limit and the time limit are told to the caller before.
bool read_key(caller& c, key& k);
// Sends code page 437 text (with --utf8 as UTF-8; over telnet with 255
// doubled). False once the session has ended.
bool send(caller& c, std::string_view cp437);

// "hung up", "idle for 180 seconds", "out of time": for the log.
std::string end_reason(const caller& c);
