// The one-liner layout: a message to `wall_to` with the subject
// "InterBBS Oneliner", From the author, and the body lines "Author: NAME",
// "Source: BOARD" and one to ten "Oneliner: TEXT". Keys are in any case;
// the reading stops at the tear line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net_text.h"
#include "packet.h"

inline constexpr std::string_view oneliner_subject = "InterBBS Oneliner";
inline constexpr std::size_t author_limit = 30, source_limit = 40, oneliner_limit = 160, oneliners_per_post = 10;

struct oneliner_post {
    std::string author, source;   // cleaned and cut
    std::vector<std::string> texts;
};
enum class post_fault { none, no_author, no_source, no_oneliner };

// The post in a message's text, decoded from `set` and cleaned.
post_fault read_oneliner_post(std::string_view text, charset set, oneliner_post& post);
// A wall entry: the entry prefix, TEXT, " - ", the author, " @ ", the source.
std::string oneliner_entry(const oneliner_post& post, const std::string& text);

// A local entry's text (after the entry prefix) as it goes out: the author
// is what follows its last " - ", else the sysop, and the text is the rest.
struct local_oneliner {
    std::string author, text;
};
local_oneliner split_signature(std::string_view entry_text, const std::string& sysop);
packet_message oneliner_message(const local_oneliner& line, const std::string& board, const std::string& to,
                                const std::string& area);
