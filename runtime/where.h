// Where a run-time error is raised: the call point in the program's own
// steps that the report shows, captured by the default `at` argument of
// every runtime operation that can fail.
#pragma once

// A call point in the program's own steps: the source file and line of the
// call, taken as a default argument. (std::source_location would do, but
// not every compiler that builds this has it with every standard library.)
struct where {
    const char* file = "";
    unsigned line_number = 0;

    static constexpr where current(const char* file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE()) noexcept
    {
        return {file, line};
    }
    constexpr const char* file_name() const { return file; }
    constexpr unsigned line() const { return line_number; }
};
