// The drop file: what a host that starts doors writes about the caller
// before it starts one, a DOOR32.SYS or a DOOR.SYS.
//
// DOOR32.SYS (10 lines or more) gives the comm type (line 1: 0 local, 1 a
// serial port, 2 telnet), the connection's handle (line 2), the caller's
// alias (line 7, else the name on line 6), the minutes left (line 9) and the
// emulation (line 10: 0 plain text, 1 or more ANSI). DOOR.SYS (20 lines or
// more) gives the name (line 10), the minutes left (line 19), the graphics
// mode (line 20: "GR" is ANSI) and the alias (line 36, where there is one);
// a DOOR.SYS door always talks over the standard streams.
//
// The reader takes the file's bytes and never trusts them: a problem is
// given back with the line it was found on, and nothing stops the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class drop_kind { door32_sys, door_sys };

struct drop_info {
    drop_kind kind = drop_kind::door32_sys;
    int comm_type = 0;          // 0 local or the standard streams, 2 telnet over `handle`
    std::uint64_t handle = 0;   // comm type 2: the socket (see door_platform.h)
    std::string alias;          // as the host wrote it, without surrounding blanks
    long long minutes_left = 0;
    bool ansi = false;
};

struct drop_problem {
    int line = 0;       // the line it was found on, from 1; 0 for the file as a whole
    std::string what;   // "not a number: 'two'"
};

// The longest alias the door takes: longer ones are cut, so that an entry
// on the wall keeps room for the caller's text within the box.
inline constexpr std::size_t alias_limit = 30;

// The file's name decides its kind ("door32.sys" in any case is a
// DOOR32.SYS); a file of another name is a DOOR.SYS when its first line
// names a COM port, else a DOOR32.SYS.
drop_kind drop_kind_of(std::string_view file_name, std::string_view bytes);
// Reads the bytes of a drop file of `kind`. False with `problem` where the
// file is short or a line is not what it must be; comm type 1 is a problem
// too, since the door cannot talk over a serial port.
bool read_drop_file(std::string_view bytes, drop_kind kind, drop_info& info, drop_problem& problem);

// "DOOR32.SYS" or "DOOR.SYS".
std::string_view drop_kind_name(drop_kind kind);
