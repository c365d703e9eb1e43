#include "bench/latency_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>

namespace sfx::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One read's worth: what the kernel hands over at once on the loopback.
constexpr std::size_t kChunkBytes = 64 * 1024;

struct Chunk {
  Clock::time_point due;
  std::string bytes;
};

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Each chunk goes out as soon as it is due: Nagle's wait would add to the delay.
void noDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool sendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Until `from` ends and all it sent is passed on: reads whatever arrives,
// stamps it, and writes each chunk to `to` once its delay has passed, but
// not before `earliest`. Then passes the end on, so the other side sees the
// close after the last byte.
void relay(int from, int to, std::chrono::microseconds delay, Clock::time_point earliest) {
  std::deque<Chunk> pending;
  bool ended = false;
  std::string buffer(kChunkBytes, '\0');
  for (;;) {
    if (ended && pending.empty()) break;
    timespec wait{};
    timespec* timeout = nullptr;  // nothing to deliver: wait for data only
    if (!pending.empty()) {
      const auto left = std::max(Clock::duration::zero(), pending.front().due - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      timeout = &wait;
    }
    pollfd readable{from, static_cast<short>(ended ? 0 : POLLIN), 0};
    const int ready = ::ppoll(&readable, ended ? 0 : 1, timeout, nullptr);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
      if (n > 0) {
        pending.push_back({std::max(Clock::now() + delay, earliest), buffer.substr(0, static_cast<std::size_t>(n))});
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        ended = true;  // closed or reset: what arrived before still goes out
      }
    }
    bool sendFailed = false;
    while (!pending.empty() && pending.front().due <= Clock::now()) {
      if (!sendAll(to, pending.front().bytes)) {
        sendFailed = true;
        break;
      }
      pending.pop_front();
    }
    if (sendFailed) {
      ::shutdown(from, SHUT_RD);  // the reader is gone: nothing more to pass on
      break;
    }
  }
  ::shutdown(to, SHUT_WR);
}

}  // namespace

struct LatencyProxy::Link {
  int client = -1;
  int server = -1;
  std::atomic<int> running{2};
  std::thread up;
  std::thread down;

  ~Link() {
    if (up.joinable()) up.join();
    if (down.joinable()) down.join();
    ::close(client);
    ::close(server);
  }
};

LatencyProxy::LatencyProxy(int targetPort, std::chrono::microseconds oneWayDelay)
    : targetPort_(targetPort), delay_(oneWayDelay) {}

LatencyProxy::~LatencyProxy() { stop(); }

bool LatencyProxy::start() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) return false;
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, SOMAXCONN) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
  return true;
}

void LatencyProxy::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++accepted_;
    reapFinished();
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = loopback(targetPort_);
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      if (server >= 0) ::close(server);
      ::close(client);  // the client sees the refusal as a close
      continue;
    }
    noDelay(client);
    noDelay(server);
    auto link = std::make_unique<Link>();
    link->client = client;
    link->server = server;
    Link* raw = link.get();
    const auto run = [raw, delay = delay_](int from, int to, Clock::time_point earliest) {
      relay(from, to, delay, earliest);
      --raw->running;
    };
    // The client's connect() returned at once here; on a real link its
    // request leaves only after the handshake's round trip.
    const Clock::time_point accepted = Clock::now();
    raw->up = std::thread(run, client, server, accepted + 3 * delay_);
    raw->down = std::thread(run, server, client, accepted);
    const std::lock_guard lock(linksMutex_);
    links_.push_back(std::move(link));
  }
}

// Joins the links whose two directions have ended, so a long run does not
// keep a thread pair for every connection it ever saw.
void LatencyProxy::reapFinished() {
  const std::lock_guard lock(linksMutex_);
  std::erase_if(links_, [](const std::unique_ptr<Link>& link) { return link->running.load() == 0; });
}

void LatencyProxy::stop() {
  if (acceptor_.joinable()) {
    const char wake = 1;
    (void)!::write(wakeFds_[1], &wake, 1);
    acceptor_.join();
  }
  {
    const std::lock_guard lock(linksMutex_);
    // Ends both directions of every link: their reads see the end, their writes fail.
    for (const std::unique_ptr<Link>& link : links_) {
      ::shutdown(link->client, SHUT_RDWR);
      ::shutdown(link->server, SHUT_RDWR);
    }
    links_.clear();
  }
  for (int* fd : {&listenFd_, &wakeFds_[0], &wakeFds_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

}  // namespace sfx::bench
