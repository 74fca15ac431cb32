// What the two files of the door's Windows side share: a socket of this
// process's own from a socket handle that another process made, and
// whether two standard handles are one stream.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

// A socket that this process's WinSock knows as its own, for the socket
// `handle`: a host's socket that the door inherited is known to the system
// but not always to the door's WinSock (Wine's refuses to send on one), so
// the door works on a duplicate, made here and closed at its end, which
// leaves the host's socket open. INVALID_SOCKET when `handle` is not an
// open socket.
SOCKET own_socket(SOCKET handle);

// Whether `a` and `b` are one stream: the same handle, the one console,
// or the same socket (the same two ends).
bool same_stream(HANDLE a, HANDLE b);
