#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/test_socket.h"

namespace sfx::test {

// Windows words it "Connection was reset"; Wine, where these tests run, hands
// the reset to the client as an end of the connection ("transfer closed with
// N bytes remaining"). Both are network errors that end the transfer.
const char* const kResetReason = "network error: ";

// Windows' reset (WSAECONNRESET) reads ConnectionReset; Wine's end of the
// connection before the announced length, CutShort.
bool toldAs(ReasonCode expected, ReasonCode told) {
  return told == expected || (expected == ReasonCode::ConnectionReset && told == ReasonCode::CutShort);
}

namespace {

// Winsock wants its start-up call before the first socket of the process.
void startWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

SOCKET native(Socket socket) { return static_cast<SOCKET>(socket); }

sockaddr_in loopback() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binds a new socket to 127.0.0.1 at a free port; INVALID_SOCKET on failure.
SOCKET boundSocket(int& port) {
  startWinsock();
  // Not inherited by the processes a test starts.
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  sockaddr_in address = loopback();
  int length = sizeof address;
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return INVALID_SOCKET;
  }
  port = ntohs(address.sin_port);
  return s;
}

}  // namespace

Socket listenOnLoopback(int& port, int backlog) {
  const SOCKET s = boundSocket(port);
  if (s == INVALID_SOCKET || ::listen(s, backlog) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return kNoSocket;
  }
  return static_cast<Socket>(s);
}

int closedPort() {
  int port = 0;
  const SOCKET s = boundSocket(port);
  if (s != INVALID_SOCKET) ::closesocket(s);
  return port;
}

Socket acceptWithin(Socket listener, int waitMs) {
  if (!readableWithin(listener, waitMs)) return kNoSocket;
  const SOCKET s = ::accept(native(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

bool readableWithin(Socket socket, int waitMs) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(native(socket), &ready);
  timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
  return ::select(0, &ready, nullptr, nullptr, &wait) > 0;
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
  return ::recv(native(socket), buffer, static_cast<int>(size), 0);
}

// Wine (8.0) leaves a blocking send waiting for ever once the peer has
// reset the connection while the send waited for room, and a shutdown does
// not wake it either. So the bytes go without blocking, with a bounded wait
// for room between sends: the next send sees the reset, or the shutdown.
bool sendAll(Socket socket, std::string_view bytes) {
  constexpr int kRoomWaitMs = 20;
  u_long nonBlocking = 1;
  if (::ioctlsocket(native(socket), FIONBIO, &nonBlocking) != 0) return false;
  bool whole = true;
  while (!bytes.empty()) {
    const int sent = ::send(native(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set room;
      FD_ZERO(&room);
      FD_SET(native(socket), &room);
      timeval wait{0, kRoomWaitMs * 1000};
      ::select(0, nullptr, &room, nullptr, &wait);
    } else {
      whole = false;
      break;
    }
  }
  u_long blocking = 0;
  ::ioctlsocket(native(socket), FIONBIO, &blocking);
  return whole;
}

void shutdownSocket(Socket socket) { ::shutdown(native(socket), SD_BOTH); }

void closeSocket(Socket socket) {
  if (socket != kNoSocket) ::closesocket(native(socket));
}

void resetOnClose(Socket socket) {
  const linger abort{1, 0};
  ::setsockopt(native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
}

}  // namespace sfx::test
