// The bottom of the runtime: the installed handler of the error stop, and
// the allocation site that a failed allocation raises. Nothing here may
// call another file of the runtime, since every one of them calls this.
#include "run_time_error.h"

#include <cstdlib>

namespace {

error_handler handler = nullptr;

int site_number = error_out_of_memory;
where site_at;
int site_depth = 0;
bool raising_allocation = false;

// Clears the flag when the handler leaves by an exception (a test's).
struct raising_scope {
    raising_scope() { raising_allocation = true; }
    ~raising_scope() { raising_allocation = false; }
};

}  // namespace

error_handler install_error_handler(error_handler replacement)
{
    error_handler previous = handler;
    handler = replacement;
    return previous;
}

void raise_error(int number, where at)
{
    if (handler)
        handler(number, at);
    // No handler, or one that returned: nothing can report, so nothing is
    // left to do but stop.
    std::abort();
}

allocation_site::allocation_site(int number, where at) noexcept
    : outer_number(site_number), outer_at(site_at)
{
    site_number = number;
    site_at = at;
    ++site_depth;
}

allocation_site::~allocation_site()
{
    // Outside every scope the last call point stays, with error 7.
    site_number = outer_number;
    if (--site_depth > 0)
        site_at = outer_at;
}

void raise_allocation_failure()
{
    if (raising_allocation)
        std::abort();  // the stop itself found no memory
    raising_scope raising;
    if (handler)
        handler(site_number, site_at);
    std::abort();
}
