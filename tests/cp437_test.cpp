// The tool's code page 437 table: checked against the C library's converter
// for all 256 bytes, both ways, and the way back from UTF-8 at its edges.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <iconv.h>

#include "cp437.h"

namespace {

// `in` through iconv from one code to another; false where it will not go.
bool convert(const char* to, const char* from, const std::string& in, std::string& out)
{
    // `iconv_open` takes the target code first, and so does `convert`. It returns -1 cast to a
    // pointer when it does not know the pair.
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    // 16 bytes are ample because callers pass one character at a time, at most 4 bytes in UTF-8.
    std::string buffer(16, '\0');
    char* source = const_cast<char*>(in.data());
    std::size_t source_left = in.size();
    char* put = buffer.data();
    std::size_t put_left = buffer.size();
    // Success needs both conditions: no error from `iconv`, and no input left unread.
    bool done = iconv(converter, &source, &source_left, &put, &put_left) != static_cast<std::size_t>(-1) &&
                source_left == 0;
    iconv_close(converter);
    // `put_left` counts the unused room. Byte 0xB3 becomes 3 bytes of UTF-8, leaves 13 of 16, and
    // so yields a 3-byte result.
    out = buffer.substr(0, buffer.size() - put_left);
    return done;
}

}  // namespace

TEST(cp437_table, agrees_with_the_c_librarys_converter_on_every_byte)
{
    std::string probe;
    // Converting a plain "A" shows whether the converter exists, so its absence skips the test
    // instead of failing it 256 times.
    if (!convert("UTF-8", "CP437", "A", probe))
        GTEST_SKIP() << "the C library has no CP437 converter here";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string byte(1, static_cast<char>(b));
        std::string theirs, back;
        ASSERT_TRUE(convert("UTF-8", "CP437", byte, theirs));
        EXPECT_EQ(cp437_to_utf8(byte), theirs);
        ASSERT_TRUE(convert("CP437", "UTF-8", theirs, back));
        EXPECT_EQ(back, byte);
        std::string ours;
        cp437_failure failure;
        ASSERT_TRUE(utf8_to_cp437(theirs, ours, failure));
        EXPECT_EQ(ours, byte);
    }
}

TEST(cp437_table, utf8_that_will_not_go_into_code_page_437)
{
    struct row {
        std::string name;
        std::string utf8;
        bool converts;
        std::size_t at;
        char32_t character;
    };
    // `at` is the byte offset where the offending sequence starts, and `character` is its code
    // point, or 0 where the bytes are not valid UTF-8. Literals are split before "e" and "b"
    // because both are hex digits and would extend the escape.
    const std::vector<row> rows = {
        {"letters and boxes", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x94\x82", true, 0, 0},
        {"a dash that 437 lacks", "a\xE2\x80\x94" "b", false, 1, 0x2014},
        {"a character beyond the plane", "ab\xF0\x9F\x98\x80", false, 2, 0x1F600},
        {"a lone continuation byte", "a\x80", false, 1, 0},
        {"an overlong slash", "\xC0\xAF", false, 0, 0},
        {"a surrogate", "\xED\xA0\x80", false, 0, 0},
        {"cut off", "\xE2\x94", false, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A recognisable value shows that a failed conversion leaves `out` untouched, even when
        // good characters came before the bad one.
        std::string out = "unchanged";
        cp437_failure failure;
        EXPECT_EQ(utf8_to_cp437(r.utf8, out, failure), r.converts);
        if (r.converts) {
            EXPECT_EQ(cp437_to_utf8(out), r.utf8);
        } else {
            EXPECT_EQ(out, "unchanged");
            EXPECT_EQ(failure.at, r.at);
            EXPECT_EQ(failure.character, r.character);
        }
    }
}
