// The byte-string operations at their limits.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "strings.h"

namespace {

// Pins the byte-string operations at their edges: counts of zero, below zero and past the end, the
// length limit, bytes above 0x7F and embedded NULs. Each test runs with a fresh fake platform in
// place, so an error stop returns through run_stopping as a status instead of ending the test
// program. The order of the two members matters: the platform is built before it is put in use and
// outlives that use.
struct strings_test : testing::Test {
    fake_platform fake;
    scoped_platform use{fake};
};

TEST_F(strings_test, parts_take_counts_up_to_and_past_the_length)
{
    struct row {
        std::string_view s;
        int n;
        std::string left, right;
    };
    const row rows[] = {
        {"ABC", 0, "", ""},       {"ABC", 2, "AB", "BC"},       {"ABC", 3, "ABC", "ABC"},
        {"ABC", 50, "ABC", "ABC"}, {"ABCDEF", 4, "ABCD", "CDEF"}, {"ABCDEF", 9, "ABCDEF", "ABCDEF"},
        {"", 0, "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.s) + " " + std::to_string(r.n));
        EXPECT_EQ(left_part(r.s, r.n), r.left);
        EXPECT_EQ(right_part(r.s, r.n), r.right);
    }
}

TEST_F(strings_test, a_negative_count_is_error_5)
{
    EXPECT_EQ(run_stopping([] { left_part("ABC", -1); }), 5);
    EXPECT_EQ(run_stopping([] { right_part("ABC", -1); }), 5);
    // The entry text of a line 1 of five bytes: count length - 6.
    std::string five = "ABCDE";
    // Five bytes give 5 - 6 = -1, an error stop; the six bytes below give 0 and an empty string.
    EXPECT_EQ(run_stopping([&] { right_part(five, length(five) - 6); }), 5);
    EXPECT_EQ(right_part("ABCDEF", length("ABCDEF") - 6), "");
    EXPECT_NE(fake.standard_output.find("Illegal function call"), std::string::npos);
}

TEST_F(strings_test, concat_stops_past_32767_bytes)
{
    // 32000 + 768 = 32768 is one byte too many; with 767 the result is exactly at the limit.
    EXPECT_EQ(run_stopping([] { concat(std::string(32000, 'a'), std::string(768, 'b')); }), 5);
    EXPECT_EQ(concat(std::string(32000, 'a'), std::string(767, 'b')).size(), 32767u);
    EXPECT_EQ(concat("", ""), "");
    // The second literal is read as a C string, so it ends at its NUL and adds 0xB3 alone.
    EXPECT_EQ(concat("AB", "\xB3\x00"), std::string("AB\xB3"));
}

TEST_F(strings_test, compare_orders_unsigned_bytes_and_length)
{
    EXPECT_LT(compare("AB", "ABC"), 0);
    EXPECT_EQ(compare("ABC", "ABC"), 0);
    // As a signed char 0xB3 would be negative and sort below 0x7F.
    EXPECT_GT(compare("\xB3", "\x7F"), 0);
    EXPECT_NE(compare("NULLDATA", "NULLDATA "), 0);
    EXPECT_NE(compare("yes", "YES"), 0);
}

TEST_F(strings_test, assign_replaces_and_keeps_itself)
{
    std::string variable = "old";
    // The explicit length keeps the leading NUL, which would otherwise end the string at once.
    assign(std::string("\x00\x1A\r\n", 4), variable);
    EXPECT_EQ(variable, std::string("\x00\x1A\r\n", 4));
    assign(variable, variable);
    EXPECT_EQ(variable.size(), 4u);
}

TEST_F(strings_test, callers_text_keeps_no_control_byte)
{
    struct row {
        std::string text, kept;
    };
    const row rows[] = {
        {"\x1B[2J", "[2J"},                              // only the ESC goes
        {"\x1B[0;\"DIR\"p", "[0;\"DIR\"p"},             // a key redefinition
        {"a\x07" "b\x08" "c\nd\re", "abcde"},             // BEL, BS, lone LF, CR
        {"a\tb\t\t", "a b  "},                            // one blank per TAB
        {"x\x7Fy", "xy"},
        {std::string("\x00\x01\x1A\x1F", 4), ""},        // control bytes alone
        {"|09Hi \xB3\x80\xFF|11~ ", "|09Hi \xB3\x80\xFF|11~ "},
        {"", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.text));
        EXPECT_EQ(callers_text(r.text), r.kept);
    }
    // Every byte value once: the TAB's blank, then 0x20 to 0x7E and 0x80 to 0xFF.
    std::string every_byte, expected = " ";
    // The TAB is code 9, so its blank comes first; with 95 and 128 kept bytes the result has 224.
    for (int code = 0; code < 256; ++code) {
        every_byte.push_back(static_cast<char>(code));
        if (code >= 0x20 && code != 0x7F)
            expected.push_back(static_cast<char>(code));
    }
    EXPECT_EQ(callers_text(every_byte), expected);
}

}  // namespace
