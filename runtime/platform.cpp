// The platform in force. Only the pointer lives here; the implementations
// are platform_posix.cpp and whatever a test installs.
#include "platform.h"

static platform_ops* current_platform = nullptr;

platform_ops& os()
{
    return current_platform ? *current_platform : posix_platform();
}

platform_ops* install_platform(platform_ops* replacement)
{
    platform_ops* previous = current_platform ? current_platform : &posix_platform();
    current_platform = replacement;
    return previous;
}
