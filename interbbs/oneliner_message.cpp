// The one-liner layout, both ways.
#include "oneliner_message.h"

#include "strings.h"
#include "updater.h"

// Reads the one-liners out of a network message and builds such messages from local wall entries.
// Coming in, read_oneliner_post gathers the cleaned fields and oneliner_entry makes one wall entry
// of each text. Going out, split_signature parts a local entry into author and text, and
// oneliner_message lays them out under the same keys that the reader looks for.
post_fault read_oneliner_post(std::string_view text, charset set, oneliner_post& post)
{
    post = {};
    bool has_author = false, has_source = false;
    for_each_text_line(text, [&](std::string_view line) {
        if (is_tear_line(line))
            return false;
        std::string key;
        std::string_view value;
        if (!key_value(line, key, value))
            return true;
        // An empty Author line does not count, so a later one can still supply the name; once
        // there is one, further lines are ignored. Source works the same way.
        if (key == "author" && !has_author) {
            post.author = field_text(value, set, author_limit);
            has_author = !post.author.empty();
        } else if (key == "source" && !has_source) {
            post.source = field_text(value, set, source_limit);
            has_source = !post.source.empty();
        } else if (key == "oneliner" && post.texts.size() < oneliners_per_post) {
            // Empty texts take up none of the ten places.
            std::string one = field_text(value, set, oneliner_limit);
            if (!one.empty())
                post.texts.push_back(std::move(one));
        }
        return true;
    });
    if (!has_author)
        return post_fault::no_author;
    if (!has_source)
        return post_fault::no_source;
    if (post.texts.empty())
        return post_fault::no_oneliner;
    return post_fault::none;
}

std::string oneliner_entry(const oneliner_post& post, const std::string& text)
{
    return std::string(entry_prefix) + text + " - " + post.author + " @ " + post.source;
}

local_oneliner split_signature(std::string_view entry_text, const std::string& sysop)
{
    local_oneliner line;
    // The last dash counts: "war - peace - Ann" gives the author Ann and the text "war - peace".
    std::size_t dash = entry_text.rfind(" - ");
    if (dash != std::string_view::npos && !trimmed(entry_text.substr(dash + 3)).empty()) {
        line.author = trimmed(entry_text.substr(dash + 3));
        line.text = trimmed(entry_text.substr(0, dash));
    } else {
        line.author = sysop;
        line.text = trimmed(entry_text);
    }
    return line;
}

packet_message oneliner_message(const local_oneliner& line, const std::string& board, const std::string& to,
                                const std::string& area)
{
    // The serial is not set here, yet packet_bytes writes it into the MSGID, so the caller has to
    // fill it in.
    packet_message m;
    m.to = to;
    m.from = line.author;
    m.subject = oneliner_subject;
    m.area = area;
    m.body = {"Author: " + line.author, "Source: " + board, "Oneliner: " + line.text};
    return m;
}
