// The door's flow for one session: the drop file, the connection, the list
// shown, the caller's entry, the list written.
#include "door.h"

int run_door(const door_settings&, const step_runner&)
{
    return door_failed;
}
