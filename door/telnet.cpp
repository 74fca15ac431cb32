// The telnet filter, a byte at a time.
#include "telnet.h"

namespace {

constexpr unsigned char iac = 255;
constexpr unsigned char dont = 254;
constexpr unsigned char will = 251;
constexpr unsigned char sb = 250;
constexpr unsigned char se = 240;

}  // namespace

void take_telnet(telnet_filter& filter, std::string_view received, std::string& data)
{
    for (char c : received) {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (filter.state) {
        case telnet_state::data:
            if (byte == iac)
                filter.state = telnet_state::command;
            else
                data += c;
            break;
        case telnet_state::command:
            if (byte == iac) {
                data += c;  // IAC IAC: the byte 255 itself
                filter.state = telnet_state::data;
            } else if (byte >= will && byte <= dont) {
                filter.state = telnet_state::option;
            } else if (byte == sb) {
                filter.state = telnet_state::subnegotiation;
            } else {
                filter.state = telnet_state::data;  // a command of its own: NOP, GA, AYT, ...
            }
            break;
        case telnet_state::option: filter.state = telnet_state::data; break;
        case telnet_state::subnegotiation:
            if (byte == iac)
                filter.state = telnet_state::subnegotiation_command;
            break;
        case telnet_state::subnegotiation_command:
            // IAC SE ends it; IAC IAC is a 255 inside it; anything else after
            // an IAC is a broken client's, and the sub-negotiation goes on.
            filter.state = byte == se ? telnet_state::data : telnet_state::subnegotiation;
            break;
        }
    }
}

std::string as_telnet_data(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        out += c;
        if (static_cast<unsigned char>(c) == iac)
            out += c;
        // A bare CR goes as CR NUL, so that no client takes it for half a line end.
        if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            out += '\0';
    }
    return out;
}
