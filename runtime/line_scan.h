// How the line reader finds the bytes that end or break a line: CR, LF, NUL
// and 0x1A, marked one bit per byte for 64 bytes at a time.
//
// The one choice of path: sixteen bytes at a time where the processor has
// SSE2, else a word (eight bytes) at a time, which works on any processor.
// DUV_WORD_SCAN forces the word path, so that a test build can run the line
// rules through it on a machine that would take the other. DUV_BYTE_SCAN
// (the DOS build) takes a 32-bit word of four bytes at a time instead, in
// one pass that needs no marks: a 386 has no register wide enough for a
// word of eight bytes, and one test tells that none of the four lies as
// low as those bytes (0x1A and below), as nearly no byte of a text does.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(DUV_WORD_SCAN)
#define DUV_SCAN_SIXTEEN 1
#include <emmintrin.h>
#else
#define DUV_SCAN_SIXTEEN 0
#endif
#if !DUV_SCAN_SIXTEEN && defined(DUV_BYTE_SCAN)
#define DUV_SCAN_BYTES 1
#else
#define DUV_SCAN_BYTES 0
#endif

// Whether the runtime's line reader was built with the word path: a test
// compares it with the path that this header picks for the test's own build.
bool line_scan_is_word_path();

// A scan reads whole stretches: up to this many bytes past the end of the
// data, and the byte before its start, must be readable (their values do
// not matter). The byte at the end is the scan's own: the byte path puts a
// 0 there, which ends its loop over plain bytes without a test of the end
// at each one.
constexpr int scan_slack = 64;

// Bit i stands for the byte from[i].
struct byte_marks {
    std::uint64_t cr, lf, other;  // other: NUL and 0x1A
};

[[gnu::always_inline]] inline byte_marks marks_of(const char* from)
{
    byte_marks marks{0, 0, 0};
#if DUV_SCAN_SIXTEEN
    const __m128i cr = _mm_set1_epi8(0x0D), lf = _mm_set1_epi8(0x0A), eof = _mm_set1_epi8(0x1A);
    for (int i = 0; i < 4; ++i) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
        auto bits = [i](__m128i hits) {
            return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hits))} << (16 * i);
        };
        marks.cr |= bits(_mm_cmpeq_epi8(bytes, cr));
        marks.lf |= bits(_mm_cmpeq_epi8(bytes, lf));
        marks.other |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()), _mm_cmpeq_epi8(bytes, eof)));
    }
#else
    constexpr std::uint64_t ones = 0x0101010101010101u, low7 = 0x7F7F7F7F7F7F7F7Fu;
    // The top bit of every byte of the word equal to `value`, exactly (no
    // borrow runs from one byte into the next), then those eight bits side by side.
    auto bits = [](std::uint64_t word, unsigned value) {
        std::uint64_t y = word ^ (value * ones);
        std::uint64_t equal = ~(((y & low7) + low7) | y | low7);
        return ((equal >> 7) * 0x0102040810204080u) >> 56;
    };
    for (int i = 0; i < 8; ++i) {
        std::uint64_t word;
        std::memcpy(&word, from + 8 * i, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        marks.cr |= bits(word, 0x0D) << (8 * i);
        marks.lf |= bits(word, 0x0A) << (8 * i);
        marks.other |= (bits(word, 0x00) | bits(word, 0x1A)) << (8 * i);
    }
#endif
    return marks;
}

#if DUV_SCAN_BYTES
// The first byte at or after `at` that lies at or below 0x1A: four bytes a
// step while none of the four does (the test is exact: a borrow comes only
// from a byte below 0x1B), then one at a time. The 0 that stands at the end
// of the data stops the steps, which read at most three bytes past it, into
// the slack.
[[gnu::always_inline]] inline const char* skip_plain_bytes(const char* at)
{
    for (;; at += 4) {
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        if (((word - 0x1B1B1B1Bu) & ~word & 0x80808080u) != 0)
            break;
    }
    while (static_cast<unsigned char>(*at) > 0x1A)
        ++at;
    return at;
}
#endif

// The first of those bytes in [from, end), or end.
[[gnu::always_inline]] inline const char* find_special(const char* from, char* end)
{
#if DUV_SCAN_BYTES
    *end = 0;
    for (;; ++from) {
        from = skip_plain_bytes(from);
        if (from >= end)
            return end;
        unsigned char c = static_cast<unsigned char>(*from);
        if (c == 0x0D || c == 0x0A || c == 0x00 || c == 0x1A)
            return from;
    }
#else
    for (; from < end; from += 64) {
        byte_marks marks = marks_of(from);
        if (std::uint64_t any = marks.cr | marks.lf | marks.other)
            return from + std::countr_zero(any) < end ? from + std::countr_zero(any) : end;
    }
#endif
    return end;
}

// The number of set bits, without an instruction that not every processor has.
[[gnu::always_inline]] inline int count_bits(std::uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

// The LFs alone, bit i for from[i].
[[gnu::always_inline]] inline std::uint64_t line_feeds_of(const char* from)
{
#if DUV_SCAN_SIXTEEN
    std::uint64_t marks = 0;
    for (int i = 0; i < 4; ++i) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
        marks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x0A))))}
                 << (16 * i);
    }
    return marks;
#else
    return marks_of(from).lf;
#endif
}

// Whether [from, end) is plain: no NUL, no 0x1A, every LF straight after a
// CR and every CR straight before an LF (but a CR in the last byte, whose
// LF is not seen yet). If so, `line_feeds` is how many LFs it holds: in a
// plain stretch each of them ends a line. An LF at `from` counts as after
// no CR.
[[gnu::always_inline]] inline bool plain_stretch(const char* from, const char* end, int& line_feeds)
{
#if DUV_SCAN_SIXTEEN
    const __m128i cr = _mm_set1_epi8(0x0D), lf = _mm_set1_epi8(0x0A), eof = _mm_set1_epi8(0x1A);
    const __m128i zero = _mm_setzero_si128(), all = _mm_cmpeq_epi8(zero, zero);
    alignas(16) static constexpr signed char firsts[32] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                           -1, -1, -1, -1, -1, -1, -1, -1};
    __m128i odd = zero, counts = zero;
    // `inside`: the bytes of the chunk that belong to the stretch; `after`:
    // those whose byte before does.
    auto look = [&](const char* at, __m128i inside, __m128i after) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
        __m128i line_feed = _mm_and_si128(_mm_cmpeq_epi8(bytes, lf), inside);
        __m128i after_cr = _mm_and_si128(_mm_cmpeq_epi8(before, cr), after);
        __m128i other = _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, eof));
        odd = _mm_or_si128(odd, _mm_or_si128(_mm_xor_si128(line_feed, after_cr), _mm_and_si128(other, inside)));
        counts = _mm_sub_epi8(counts, line_feed);
    };
    if (from >= end) {
        line_feeds = 0;
        return true;
    }
    std::ptrdiff_t size = end - from;
    // The first chunk: its first byte has none before it; it may also be the last.
    __m128i first_inside = size >= 16 ? all : _mm_loadu_si128(reinterpret_cast<const __m128i*>(firsts + 16 - size));
    look(from, first_inside, _mm_slli_si128(first_inside, 1));
    const char* at = from + 16;
    const char* whole = at < end ? at + ((end - at) & ~std::ptrdiff_t{15}) : at;
#pragma GCC unroll 4
    for (; at < whole; at += 16)
        look(at, all, all);
    if (at < end) {
        __m128i inside = _mm_loadu_si128(reinterpret_cast<const __m128i*>(firsts + 16 - (end - at)));
        look(at, inside, inside);
    }
    if (_mm_movemask_epi8(odd) != 0)
        return false;
    // Each lane counted at most one LF per chunk, so no lane overflows.
    __m128i sums = _mm_sad_epu8(counts, zero);
    line_feeds = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    return true;
#else
    std::uint64_t carry = 0, odd = 0;
    int count = 0;
    for (const char* stretch = from; stretch < end; stretch += 64) {
        byte_marks marks = marks_of(stretch);
        std::uint64_t inside = end - stretch >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (end - stretch)) - 1;
        std::uint64_t cr = marks.cr & inside;
        odd |= (marks.other | (marks.lf ^ ((cr << 1) | carry))) & inside;
        carry = cr >> 63;
        count += count_bits(marks.lf & inside);
    }
    if (odd != 0)
        return false;
    line_feeds = count;
    return true;
#endif
}

#if DUV_SCAN_BYTES
// The first byte of [from, end) that is not plain, by plain_stretch's rule,
// or end; `line_feeds` is how many LFs come before it. One pass over
// find_special's bytes, in a loop of its own, to go on past a plain line
// end; the byte at `end` is the scan's own.
[[gnu::always_inline]] inline const char* first_odd_byte(const char* from, char* end, int& line_feeds)
{
    int count = 0;
    const char* at = from;
    *end = 0;
    for (;; ++at) {
        at = skip_plain_bytes(at);
        if (at >= end) {
            at = end;
            break;
        }
        unsigned char c = static_cast<unsigned char>(*at);
        if (c == 0x0A) {
            if (at == from || at[-1] != 0x0D)
                break;
            ++count;
        } else if (c == 0x0D) {
            // A CR ends a line only with its LF; one in the last byte waits for it.
            if (at + 1 < end && at[1] != 0x0A) {
                ++at;
                break;
            }
        } else if (c == 0x00 || c == 0x1A) {
            break;
        }
    }
    line_feeds = count;
    return at;
}
#endif
