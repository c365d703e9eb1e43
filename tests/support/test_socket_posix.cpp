/*
 * The POSIX side of the test sockets: a Socket holds a plain descriptor, every wait is a poll with
 * a timeout, sends use MSG_NOSIGNAL, and a reset comes from a zero linger time.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/test_socket.h"

namespace sfx::test {

const char* const kResetReason = "Connection reset by peer";

// A POSIX client reads a reset as the reset it was, so only the same code counts.
bool toldAs(ReasonCode expected, ReasonCode told) { return told == expected; }

namespace {

sockaddr_in loopback() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binds a new socket to 127.0.0.1 at a free port; -1 on failure.
int boundSocket(int& port) {
  // sin_port is left 0 by loopback(), so bind picks a free port and getsockname reads it back, for
  // instance 40123.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback();
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

Socket listenOnLoopback(int& port, int backlog) {
  const int fd = boundSocket(port);
  if (fd < 0 || ::listen(fd, backlog) != 0) {
    if (fd >= 0) ::close(fd);
    return kNoSocket;
  }
  return fd;
}

// Bound but never listening: after the close the port stays free until another socket takes it.
int closedPort() {
  int port = 0;
  const int fd = boundSocket(port);
  if (fd >= 0) ::close(fd);
  return port;
}

Socket acceptWithin(Socket listener, int waitMs) {
  if (!readableWithin(listener, waitMs)) return kNoSocket;
  // SOCK_CLOEXEC keeps processes a test starts from holding the connection open.
  const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoSocket : fd;
}

bool readableWithin(Socket socket, int waitMs) {
  pollfd ready{static_cast<int>(socket), POLLIN, 0};
  // Both a timeout (0) and a poll error (-1) read as false.
  return ::poll(&ready, 1, waitMs) > 0;
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
  return ::recv(static_cast<int>(socket), buffer, size, 0);
}

bool sendAll(Socket socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // A gone peer gives an error (EPIPE) here instead of a SIGPIPE that would end the process.
    const ssize_t sent = ::send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void shutdownSocket(Socket socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }

void closeSocket(Socket socket) {
  if (socket != kNoSocket) ::close(static_cast<int>(socket));
}

void resetOnClose(Socket socket) {
  // Linger on with a zero time makes close drop unsent bytes and send RST.
  const linger abort{1, 0};
  ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

}  // namespace sfx::test
