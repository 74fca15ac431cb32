// How a test platform ends a run: its exit_process throws this, so that the
// end or the error stop of a run comes back to the test with its status.
#pragma once

struct process_exit {
    int status;
};
