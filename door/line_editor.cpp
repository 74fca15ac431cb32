// The line editor over the caller's keys.
#include "line_editor.h"

// Turns each key from read_key into a change to `line` and a matching echo, until Enter or a
// failed read or send.
bool edit_line(caller& c, std::size_t limit, std::string& line)
{
    line.clear();
    for (;;) {
        key k;
        if (!read_key(c, k))
            return false;
        switch (k.kind) {
        // The line end is sent but not stored in `line`.
        case key_kind::enter: return send(c, "\r\n");
        case key_kind::backspace:
            // On an empty line nothing is sent, so the text before it stays.
            if (!line.empty()) {
                line.pop_back();
                if (!send(c, "\b \b"))
                    return false;
            }
            break;
        case key_kind::byte:
            if (line.size() < limit) {
                line += static_cast<char>(k.byte);
                if (!send(c, std::string(1, static_cast<char>(k.byte))))
                    return false;
            }
            break;
        case key_kind::ignored: break;
        }
    }
}
