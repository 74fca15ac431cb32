// One of the two message layouts (FUZZ_BOARDS: the BBS list's, else the
// one-liners') on a fuzzed message text, read in the character set that the
// first byte picks. No input may crash it, and what it gives is what a list
// may show: a wall entry is one line within the programs' limit, with no
// control byte and no pipe code but a foreground colour; a board's fields
// have their widths.
//
// Input: a byte for the character set, then the Subject up to a NUL, then
// the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board_message.h"
#include "oneliner_message.h"
#include "updater.h"

namespace {

bool shows_safely(const std::string& text)
{
    for (std::size_t k = 0; k < text.size(); ++k) {
        unsigned char byte = static_cast<unsigned char>(text[k]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        auto alnum = [](char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); };
        if (text[k] == '|' && k + 2 < text.size() && alnum(text[k + 1]) && alnum(text[k + 2])) {
            int code = text[k + 1] >= '0' && text[k + 1] <= '9' && text[k + 2] >= '0' && text[k + 2] <= '9'
                           ? (text[k + 1] - '0') * 10 + (text[k + 2] - '0')
                           : -1;
            if (code < 1 || code > 15)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    charset set = data[0] % 3 == 0 ? charset::cp437 : data[0] % 3 == 1 ? charset::utf8 : charset::latin1;
    std::size_t nul = input.find('\0');
    std::string subject = nul == std::string::npos ? "" : input.substr(0, nul);
    std::string text = nul == std::string::npos ? input : input.substr(nul + 1);
    (void)subject;

#ifndef FUZZ_BOARDS
    oneliner_post post;
    if (read_oneliner_post(text, set, post) == post_fault::none) {
        if (post.texts.empty() || post.texts.size() > oneliners_per_post)
            std::abort();
        for (const std::string& one : post.texts) {
            std::string line = oneliner_entry(post, one);
            // The entry prefix, 160 + 30 + 40 bytes and the separators: within 255.
            if (line.size() > 255 || !shows_safely(line))
                std::abort();
        }
    }
#else
    board_post board;
    if (read_board_post(text, set, subject, board) == board_fault::none) {
        // A name under 4 bytes gets 72 blanks, as DUVBBS pads it.
        if (board.name.size() < 73 || board.name.size() > 76 || board.phone.size() != 13 || board.sysop.size() != 12 ||
            board.software.size() != 8 || board.baud.size() != 5)
            std::abort();
        for (const std::string* field : {&board.name, &board.phone, &board.sysop, &board.software, &board.baud})
            if (!shows_safely(*field))
                std::abort();
    }
#endif
    return 0;
}
