// An allocator for tests that fails on demand. A test executable that links
// failing_new.cpp has its global operator new replaced: it allocates with
// malloc, but once armed, the n-th allocation from then on fails once, the
// way the standard says: by calling the installed new handler (the
// runtime's), or by throwing std::bad_alloc where none is installed. Those
// after it succeed, as when one large request finds no room.
#pragma once

// The `nth` (1-based) allocation from now on fails; `allow_allocations` disarms.
void fail_allocation(int nth = 1);
void allow_allocations();
// Allocations made since the last arming, for finding the one to fail.
int allocations_made();
