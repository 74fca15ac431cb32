// The telnet filter: what a caller's telnet client sends, with the
// protocol's commands taken out, and what the door sends, made safe for it.
//
// Fed any slice of the stream, the filter keeps its state between slices,
// so that a command split across two reads is taken out whole: IAC and a
// command byte, IAC with an option verb (WILL, WONT, DO, DONT) and its
// option, and a sub-negotiation from IAC SB to IAC SE. IAC IAC is the data
// byte 255. The door answers no option: a client that asks is left to its
// defaults, which every client must accept.
#pragma once

#include <string>
#include <string_view>

enum class telnet_state { data, command, option, subnegotiation, subnegotiation_command };

struct telnet_filter {
    telnet_state state = telnet_state::data;
};

// The data bytes in `received`, appended to `data`.
void take_telnet(telnet_filter& filter, std::string_view received, std::string& data);
// `bytes` as telnet data: each byte 255 doubled, a CR without its LF followed by NUL.
std::string as_telnet_data(std::string_view bytes);
