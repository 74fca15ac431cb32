// The run's locks.
#pragma once

#include <string_view>

#include "where.h"

// A run's exclusive lock on a lock file (created when missing, never
// written), waited for up to 10 seconds, else error 70; so is a lock file
// that another process holds open. A lock file that can be neither created
// nor opened, or a file system without locks, leaves the run unlocked.
void take_lock(std::string_view name, where at = where::current());
void let_go_lock(std::string_view name);
void let_go_all_locks();
// Forgets every held lock without a platform call, for reset_runtime.
void forget_locks();
