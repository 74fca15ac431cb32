// The byte-string operations. Counts are 16-bit signed in the programs'
// terms: a negative count and a string that would grow past 32,767 bytes
// are error 5; memory that runs out for a new string is error 14.
#include "strings.h"

#include "run_time_error.h"

int compare(std::string_view a, std::string_view b)
{
    // string_view compares through char_traits<char>, which orders as unsigned char.
    int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

static std::string make_string(std::string_view bytes, where at)
{
    allocation_site site(error_out_of_string_space, at);
    return std::string(bytes);
}

std::string left_part(std::string_view s, int n, where at)
{
    if (n < 0)
        raise_error(error_illegal_function_call, at);
    return make_string(s.substr(0, static_cast<std::size_t>(n)), at);
}

std::string right_part(std::string_view s, int n, where at)
{
    if (n < 0)
        raise_error(error_illegal_function_call, at);
    std::size_t count = static_cast<std::size_t>(n);
    return make_string(count >= s.size() ? s : s.substr(s.size() - count), at);
}

int length(std::string_view s)
{
    return static_cast<int>(s.size());
}

std::string concat(std::string_view a, std::string_view b, where at)
{
    if (a.size() + b.size() > static_cast<std::size_t>(max_string_length))
        raise_error(error_illegal_function_call, at);
    allocation_site site(error_out_of_string_space, at);
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
}

void assign(std::string_view source, std::string& variable, where at)
{
    if (source.data() == variable.data() && source.size() == variable.size())
        return;
    allocation_site site(error_out_of_string_space, at);
    variable.assign(source);
}

std::string callers_text(std::string_view text, where at)
{
    allocation_site site(error_out_of_string_space, at);
    std::string kept;
    kept.reserve(text.size());
    // The kept bytes go over in runs, each run in one append.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char code = static_cast<unsigned char>(text[i]);
        if (code >= 0x20 && code != 0x7F)
            continue;
        kept.append(text.data() + run, i - run);
        if (code == '\t')
            kept.push_back(' ');
        run = i + 1;
    }
    kept.append(text.data() + run, text.size() - run);
    return kept;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}
