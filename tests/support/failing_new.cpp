// The replaceable global operator new and delete of a test executable, with
// a switch that makes allocations fail.
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace {

// Sends the replaced forms of new through one malloc-based function that counts while armed and
// fails the chosen allocation once.
int fail_at = 0;  // 0: never
int made = 0;

void* allocate(std::size_t size)
{
    // The count moves only while armed, so disarming leaves the total readable.
    bool fail = fail_at != 0 && ++made == fail_at;
    for (;;) {
        // A zero size asks for one byte, since malloc(0) may return null.
        void* memory = fail ? nullptr : std::malloc(size ? size : 1);
        // Cleared so that the retry after the handler really allocates.
        fail = false;
        if (memory)
            return memory;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void fail_allocation(int nth)
{
    made = 0;
    fail_at = nth;
}

void allow_allocations() { fail_at = 0; }
int allocations_made() { return made; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
