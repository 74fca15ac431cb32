// A connected pair of WinSock sockets over 127.0.0.1, which Windows has no
// call for: the door's end, as a host hands it over, and the caller's.
// Neither is inheritable unless asked: a started door must not hold the
// caller's end, or the caller's close would never reach it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

#include <stdexcept>
#include <string>

struct socket_pair {
    SOCKET door = INVALID_SOCKET;
    SOCKET caller = INVALID_SOCKET;

    explicit socket_pair(bool door_inheritable = false)
    {
        static const bool started = [] {
            WSADATA data;
            return WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }();
        if (!started)
            throw std::runtime_error("no WinSock");
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1: " + std::to_string(WSAGetLastError()));
        caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (caller == INVALID_SOCKET || connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect: " + std::to_string(WSAGetLastError()));
        door = accept(listener, nullptr, nullptr);
        closesocket(listener);
        if (door == INVALID_SOCKET)
            throw std::runtime_error("cannot accept: " + std::to_string(WSAGetLastError()));
        SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(reinterpret_cast<HANDLE>(door), HANDLE_FLAG_INHERIT,
                             door_inheritable ? HANDLE_FLAG_INHERIT : 0);
    }
    ~socket_pair()
    {
        close_caller();
        if (door != INVALID_SOCKET)
            closesocket(door);
    }
    socket_pair(const socket_pair&) = delete;
    socket_pair& operator=(const socket_pair&) = delete;

    void close_caller()
    {
        if (caller != INVALID_SOCKET)
            closesocket(caller);
        caller = INVALID_SOCKET;
    }

    // What the caller's end has been sent within `wait_ms`, all of it that
    // has come by then (empty once the door's end is closed).
    std::string caller_receives(int wait_ms) const
    {
        std::string got;
        for (;;) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(caller, &readable);
            timeval wait{wait_ms / 1000, wait_ms % 1000 * 1000};
            if (select(0, &readable, nullptr, nullptr, &wait) != 1)
                return got;
            char buffer[4096];
            int n = recv(caller, buffer, sizeof buffer, 0);
            if (n <= 0)
                return got;
            got.append(buffer, static_cast<std::size_t>(n));
            wait_ms = 50;  // the rest of what was sent together
        }
    }

    bool caller_sends(const std::string& bytes) const
    {
        return send(caller, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
    }
};
