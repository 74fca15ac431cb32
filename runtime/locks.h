// The run's locks, as the rest of the runtime sees them; the programs take
// and let go of them through line_file.h.
#pragma once

// Forgets every held lock without a platform call, for reset_runtime.
void forget_locks();
