// TCP on 127.0.0.1 for the tests' own servers, the few calls they need over
// the system's sockets (test_socket_posix.cpp, test_socket_windows.cpp).
// Every wait is bounded, and a send to a peer that has gone fails instead of
// ending the test process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ports/failure_reason.h"

namespace sfx::test {

// A socket as the system names it: a descriptor on POSIX, a SOCKET on Windows.
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// Listens on 127.0.0.1 at a free port, written to `port`; kNoSocket when the
// system refused.
Socket listenOnLoopback(int& port, int backlog = 16);
// A loopback port that refuses connections: bound, then closed again.
int closedPort();
// Accepts a connection that arrives within `waitMs`; kNoSocket when none did.
Socket acceptWithin(Socket listener, int waitMs);
// True when `socket` has bytes to read, or its end, within `waitMs`.
bool readableWithin(Socket socket, int waitMs);
// Up to `size` bytes; 0 at the peer's end, negative on an error.
long receiveSome(Socket socket, char* buffer, std::size_t size);
bool sendAll(Socket socket, std::string_view bytes);
// Ends both directions, which ends a send or a wait for bytes on the socket.
void shutdownSocket(Socket socket);
void closeSocket(Socket socket);
// What libcurl's reason for a connection reset by the peer (resetOnClose)
// says on this system.
extern const char* const kResetReason;
// Whether `told` is what a client on this system is told where `expected` is
// the reason: the same code, or for a reset after part of the body the code
// this system's sockets give it.
bool toldAs(ReasonCode expected, ReasonCode told);

// Makes the close that follows send a reset (RST) instead of an orderly end.
void resetOnClose(Socket socket);

}  // namespace sfx::test
