// The lowest levels of the runtime alone: the error stop, the strings and
// the names, linked without the channels and the frame. The test installs
// its own handler of the stop, as a harness or duv may; a failed
// allocation reaches it too, with the operation's error and call point.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "failing_new.h"
#include "names.h"
#include "run_time_error.h"
#include "strings.h"

namespace {

// Turns a runtime stop into a C++ exception, so that a test can examine it and carry on. The
// fixture puts throw_stop and the allocation handler in place, stop_of runs a body and hands back
// what was thrown, and the tests compare its number and call point. They capture a `where`
// beforehand and pass it in, so a matching line proves that the caller's call point was carried
// through.
struct stopped {
    int number;
    where at;
};

[[noreturn]] void throw_stop(int number, where at) { throw stopped{number, at}; }

struct levels_test : testing::Test {
    // Both installers return the handler they replace, which the destructor puts back; they are
    // process-wide and would otherwise leak into later tests.
    error_handler previous = install_error_handler(throw_stop);
    std::new_handler previous_new = std::set_new_handler(raise_allocation_failure);
    ~levels_test() override
    {
        // An unexpected exception can leave a test before its own allow_allocations(), so
        // allocations are let through here first.
        allow_allocations();
        install_error_handler(previous);
        std::set_new_handler(previous_new);
    }
};

template <typename Body>
stopped stop_of(Body body)
{
    try {
        body();
    } catch (const stopped& stop) {
        return stop;
    }
    ADD_FAILURE() << "no stop";
    return {0, {}};
}

TEST_F(levels_test, a_stop_reaches_the_installed_handler_at_the_callers_call)
{
    where call = where::current();
    stopped stop = stop_of([&] { left_part("ABC", -1, call); });
    EXPECT_EQ(stop.number, error_illegal_function_call);
    EXPECT_EQ(stop.at.line(), call.line());
    EXPECT_STREQ(stop.at.file_name(), call.file_name());

    stop = stop_of([&] { complete_name("BAD*NAME.DAT", call); });
    EXPECT_EQ(stop.number, error_bad_file_name);
    EXPECT_EQ(stop.at.line(), call.line());
}

TEST_F(levels_test, a_string_that_finds_no_memory_is_out_of_string_space_at_its_call)
{
    // 100 bytes, and the parts of 50, exceed the in-object buffer of the usual std::string
    // implementations, so the operations must allocate.
    const std::string long_text(100, 'x');
    struct row {
        const char* operation;
        std::function<void(where)> body;
    };
    const row rows[] = {
        {"left_part", [&](where at) { left_part(long_text, 50, at); }},
        {"right_part", [&](where at) { right_part(long_text, 50, at); }},
        {"concat", [&](where at) { concat(long_text, long_text, at); }},
        {"assign", [&](where at) { std::string v; assign(long_text, v, at); }},
        {"callers_text", [&](where at) { callers_text(long_text, at); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.operation);
        where call = where::current();
        fail_allocation();
        stopped stop = stop_of([&] { r.body(call); });
        // Comes before the checks because a failing EXPECT allocates for its message.
        allow_allocations();
        EXPECT_EQ(stop.number, error_out_of_string_space);
        EXPECT_EQ(stop.at.line(), call.line());
    }
}

TEST_F(levels_test, memory_outside_every_operation_is_out_of_memory_at_the_last_call)
{
    where call = where::current();
    // This call succeeds but leaves its call point behind; the plain std::string below has none of
    // its own and is reported there.
    EXPECT_EQ(left_part(std::string(100, 'x'), 60, call).size(), 60u);
    fail_allocation();
    stopped stop = stop_of([] { std::string own(200, 'y'); });
    allow_allocations();
    EXPECT_EQ(stop.number, error_out_of_memory);
    EXPECT_EQ(stop.at.line(), call.line());
}

}  // namespace
