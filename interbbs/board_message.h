// The BBS-list layout: a message to `list_to` whose subject is the board's
// name, carrying the board in "Key: value" lines (Name, Sysop, Software,
// Number, MinRate, MaxRate, Telnet, Port, Location and more that the list
// does not show). The reading stops at the tear line or "json-begin".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net_text.h"
#include "packet.h"

// A board as DUVBBS fits a caller's answers: name 76, phone 13, sysop 12,
// software 8, baud 5. A telnet board ("MinRate: 65535") has its host as
// the phone and no baud.
struct board_post {
    std::string name, phone, sysop, software, baud;
};
enum class board_fault { none, no_name, wrong_subject };

board_fault read_board_post(std::string_view text, charset set, std::string_view subject, board_post& post);

// A local entry's fields, without their padding, as they go out; false
// for a board with neither a phone nor a telnet host, which peers refuse.
struct local_board {
    std::string name, phone, sysop, software, baud;
};
bool board_message(const local_board& board, const std::string& from, const std::string& to,
                   const std::string& area, packet_message& message);
