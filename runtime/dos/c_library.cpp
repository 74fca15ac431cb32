// The small C library of the DOS build: what the compiler calls on its own
// (the memory functions, the 64-bit division and shift helpers) and what
// the runtime and the standard headers use (strlen, snprintf for the
// report's location, abort, the C++ support calls and the functions that
// report a standard container's failure).
//
// No unwinder exists here: a container that cannot grow ends the run as an
// allocation that fails does, through the new handler; a failure that
// cannot happen in these programs (an index out of range) ends it with
// exit status 255. Nothing here ever prints a message of its own.
//
// Built without the compiler's builtins, so that a copying loop is never
// turned into a call of the function that it is.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "dos_side.h"

[[noreturn]] void allocation_failed();

namespace {

constexpr int abort_status = 255;

[[noreturn]] void end_run(int status)
{
    hand_back_machine();
    dos_registers call;
    call.eax = 0x4C00 | static_cast<unsigned>(status);
    dos_int21(&call);
    __builtin_unreachable();
}

}  // namespace

extern "C" {

// Four bytes at each repetition, then the rest one at a time.
void* memcpy(void* to, const void* from, std::size_t count)
{
    void* start = to;
    std::size_t words = count / 4, rest = count % 4;
    asm volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
                 : "+D"(to), "+S"(from), "+c"(words)
                 : "r"(rest)
                 : "memory");
    return start;
}

void* memmove(void* to, const void* from, std::size_t count)
{
    if (to <= from || static_cast<const char*>(from) + count <= static_cast<char*>(to))
        return memcpy(to, from, count);
    // Overlapping, the source first: copied from the end, backwards.
    char* last_to = static_cast<char*>(to) + count - 1;
    const char* last_from = static_cast<const char*>(from) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(last_to), "+S"(last_from), "+c"(count) : : "memory");
    return to;
}

void* memset(void* to, int value, std::size_t count)
{
    void* start = to;
    std::uint32_t pattern = (value & 0xFFu) * 0x01010101u;
    std::size_t words = count / 4, rest = count % 4;
    asm volatile("rep stosl\n\tmovl %3, %%ecx\n\trep stosb"
                 : "+D"(to), "+c"(words)
                 : "a"(pattern), "r"(rest)
                 : "memory");
    return start;
}

// The string instructions are the fastest way through bytes on these
// processors: one repetition a byte.
int memcmp(const void* a, const void* b, std::size_t count)
{
    if (count == 0)
        return 0;
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    asm volatile("repe cmpsb" : "+S"(x), "+D"(y), "+c"(count) : : "memory", "cc");
    // Both stand one past the last pair compared.
    return x[-1] == y[-1] ? 0 : x[-1] < y[-1] ? -1 : 1;
}

void* memchr(const void* bytes, int value, std::size_t count)
{
    if (count == 0)
        return nullptr;
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    asm volatile("repne scasb" : "+D"(at), "+c"(count) : "a"(value) : "memory", "cc");
    // One past the last byte looked at: the match, or the last byte.
    return at[-1] == static_cast<unsigned char>(value) ? const_cast<unsigned char*>(at - 1) : nullptr;
}

// From the end back: the same instruction with the direction flag set.
void* memrchr(const void* bytes, int value, std::size_t count)
{
    if (count == 0)
        return nullptr;
    const unsigned char* at = static_cast<const unsigned char*>(bytes) + count - 1;
    asm volatile("std\n\trepne scasb\n\tcld" : "+D"(at), "+c"(count) : "a"(value) : "memory", "cc");
    // One before the last byte looked at: the match, or the first byte.
    return at[1] == static_cast<unsigned char>(value) ? const_cast<unsigned char*>(at + 1) : nullptr;
}

std::size_t strlen(const char* text)
{
    const char* end = text;
    std::size_t count = ~std::size_t{0};
    asm volatile("repne scasb" : "+D"(end), "+c"(count) : "a"(0) : "memory", "cc");
    return static_cast<std::size_t>(end - 1 - text);
}

// The formatting that the runtime uses: %d, %u, %x, %X, %s, %c and %%, with
// a width and the 0 flag; the result is cut to fit and always ended by 0.
int vsnprintf(char* out, std::size_t size, const char* format, va_list arguments)
{
    std::size_t length = 0;
    auto put = [&](char c) {
        if (length + 1 < size)
            out[length] = c;
        ++length;
    };
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            put(*f);
            continue;
        }
        ++f;
        bool zeros = *f == '0';
        if (zeros)
            ++f;
        unsigned width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + static_cast<unsigned>(*f - '0');
        while (*f == 'l' || *f == 'z')
            ++f;
        char digits[12];
        int count = 0;
        bool negative = false;
        switch (*f) {
        case 'd':
        case 'u':
        case 'x':
        case 'X': {
            unsigned value = va_arg(arguments, unsigned);
            if (*f == 'd' && static_cast<int>(value) < 0) {
                negative = true;
                value = 0u - value;
            }
            unsigned base = *f == 'x' || *f == 'X' ? 16 : 10;
            const char* symbols = *f == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
            do {
                digits[count++] = symbols[value % base];
                value /= base;
            } while (value != 0);
            break;
        }
        case 's': {
            const char* text = va_arg(arguments, const char*);
            std::size_t n = strlen(text);
            for (std::size_t k = n; k < width; ++k)
                put(' ');
            for (std::size_t k = 0; k < n; ++k)
                put(text[k]);
            continue;
        }
        case 'c':
            digits[count++] = static_cast<char>(va_arg(arguments, int));
            break;
        case '%':
            digits[count++] = '%';
            break;
        default:
            return -1;
        }
        if (negative && zeros)
            put('-');
        for (unsigned k = static_cast<unsigned>(count + (negative ? 1 : 0)); k < width; ++k)
            put(zeros ? '0' : ' ');
        if (negative && !zeros)
            put('-');
        while (count > 0)
            put(digits[--count]);
    }
    if (size > 0)
        out[length < size ? length : size - 1] = 0;
    return static_cast<int>(length);
}

int snprintf(char* out, std::size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(out, size, format, arguments);
    va_end(arguments);
    return length;
}

void abort() { end_run(abort_status); }

// ---- the compiler's 64-bit helpers, in 32-bit halves -----------------------

using u64 = std::uint64_t;
using i64 = std::int64_t;

struct halves {
    std::uint32_t low, high;
};

static halves split(u64 value)
{
    halves h;
    __builtin_memcpy(&h, &value, sizeof h);
    return h;
}

static u64 join(halves h)
{
    u64 value;
    __builtin_memcpy(&value, &h, sizeof value);
    return value;
}

u64 __ashldi3(u64 value, int shift)
{
    halves h = split(value);
    if (shift >= 32)
        return join({0, h.low << (shift - 32)});
    if (shift == 0)
        return value;
    return join({h.low << shift, h.high << shift | h.low >> (32 - shift)});
}

u64 __lshrdi3(u64 value, int shift)
{
    halves h = split(value);
    if (shift >= 32)
        return join({h.high >> (shift - 32), 0});
    if (shift == 0)
        return value;
    return join({h.low >> shift | h.high << (32 - shift), h.high >> shift});
}

i64 __ashrdi3(i64 value, int shift)
{
    halves h = split(static_cast<u64>(value));
    std::uint32_t sign = static_cast<std::int32_t>(h.high) < 0 ? 0xFFFFFFFFu : 0;
    if (shift >= 32)
        return static_cast<i64>(join({static_cast<std::uint32_t>(static_cast<std::int32_t>(h.high) >> (shift - 32)), sign}));
    if (shift == 0)
        return value;
    return static_cast<i64>(join({h.low >> shift | h.high << (32 - shift),
                                  static_cast<std::uint32_t>(static_cast<std::int32_t>(h.high) >> shift)}));
}

int __ctzdi2(u64 value)
{
    halves h = split(value);
    return h.low != 0 ? __builtin_ctz(h.low) : 32 + __builtin_ctz(h.high);
}

// Division bit by bit, from the top: slow, and needed almost never.
static u64 divide(u64 dividend, u64 divisor, u64* remainder)
{
    halves n = split(dividend), d = split(divisor);
    if (d.low == 0 && d.high == 0) {
        if (remainder)
            *remainder = 0;
        return 0;
    }
    if (n.high == 0 && d.high == 0) {
        if (remainder)
            *remainder = n.low % d.low;
        return n.low / d.low;
    }
    halves q = {0, 0}, r = {0, 0};
    for (int bit = 63; bit >= 0; --bit) {
        // r = r << 1 | the dividend's bit
        r.high = r.high << 1 | r.low >> 31;
        std::uint32_t in = bit >= 32 ? n.high >> (bit - 32) & 1 : n.low >> bit & 1;
        r.low = r.low << 1 | in;
        if (r.high > d.high || (r.high == d.high && r.low >= d.low)) {
            std::uint32_t borrow = r.low < d.low ? 1 : 0;
            r.low -= d.low;
            r.high -= d.high + borrow;
            if (bit >= 32)
                q.high |= 1u << (bit - 32);
            else
                q.low |= 1u << bit;
        }
    }
    if (remainder)
        *remainder = join(r);
    return join(q);
}

u64 __udivdi3(u64 a, u64 b) { return divide(a, b, nullptr); }

u64 __umoddi3(u64 a, u64 b)
{
    u64 remainder;
    divide(a, b, &remainder);
    return remainder;
}

static u64 magnitude(i64 value)
{
    halves h = split(static_cast<u64>(value));
    if (static_cast<std::int32_t>(h.high) >= 0)
        return join(h);
    // Two's complement, in halves.
    h.low = ~h.low + 1;
    h.high = ~h.high + (h.low == 0 ? 1 : 0);
    return join(h);
}

static i64 negated(u64 value, bool negative)
{
    if (!negative)
        return static_cast<i64>(value);
    halves h = split(value);
    h.low = ~h.low + 1;
    h.high = ~h.high + (h.low == 0 ? 1 : 0);
    return static_cast<i64>(join(h));
}

i64 __divdi3(i64 a, i64 b)
{
    bool negative = (a < 0) != (b < 0);
    return negated(divide(magnitude(a), magnitude(b), nullptr), negative);
}

i64 __moddi3(i64 a, i64 b)
{
    u64 remainder;
    divide(magnitude(a), magnitude(b), &remainder);
    return negated(remainder, a < 0);
}

// ---- C++ support ------------------------------------------------------------

void __cxa_pure_virtual() { end_run(abort_status); }

// Destructors of static objects are never run: every end is 4Ch.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

}  // extern "C"

namespace std {

void __throw_bad_alloc() { allocation_failed(); }
void __throw_bad_array_new_length() { allocation_failed(); }
void __throw_length_error(const char*) { allocation_failed(); }
void __throw_logic_error(const char*) { end_run(abort_status); }
void __throw_out_of_range(const char*) { end_run(abort_status); }
void __throw_out_of_range_fmt(const char*, ...) { end_run(abort_status); }
void __throw_invalid_argument(const char*) { end_run(abort_status); }
void __throw_bad_function_call() { end_run(abort_status); }

}  // namespace std
