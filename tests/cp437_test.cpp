// The viewer's code page 437 table against the C library's converter, for
// every byte: the table stands in for iconv where no converter exists.
#include <string>

#include <iconv.h>

#include <gtest/gtest.h>

#include "cp437.h"

namespace {

std::string iconv_utf8(const std::string& cp437)
{
    iconv_t converter = iconv_open("UTF-8", "CP437");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "no CP437 converter";
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(cp437.size() * 4, '\0');
    char* in = const_cast<char*>(cp437.data());
    std::size_t in_left = cp437.size();
    char* put = out.data();
    std::size_t out_left = out.size();
    EXPECT_NE(iconv(converter, &in, &in_left, &put, &out_left), static_cast<std::size_t>(-1));
    iconv_close(converter);
    out.resize(out.size() - out_left);
    return out;
}

TEST(cp437_table, every_byte_as_iconv_converts_it)
{
    for (int byte = 0; byte < 256; ++byte) {
        std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(cp437_to_utf8(one), iconv_utf8(one)) << "byte " << byte;
    }
    // And a whole line at once, as the viewer converts a run of text.
    std::string line = "|09\xB3|11 Board \xFE\xFE \x80\xE1\xFF" + std::string(1, '\0') + "end\xDB";
    EXPECT_EQ(cp437_to_utf8(line), iconv_utf8(line));
}

}  // namespace
