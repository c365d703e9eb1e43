// A TCP proxy on 127.0.0.1 that makes the loopback look like a distant
// server: every chunk it receives, in either direction, is passed on a fixed
// delay after it arrived, in the order it arrived. With 25 ms each way a
// request and its answer take at least one 50 ms round trip, and a new
// connection one more: nothing the client sends reaches the server before
// the handshake's round trip and the one-way delay have passed since the
// proxy accepted it, as on a real link.
//
// Each accepted connection gets its own connection to the target port and a
// thread per direction, so a slow reader on one side holds back only its
// own direction of its own connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sfx::bench {

class LatencyProxy {
 public:
  LatencyProxy(int targetPort, std::chrono::microseconds oneWayDelay);
  ~LatencyProxy();  // stop()
  LatencyProxy(const LatencyProxy&) = delete;
  LatencyProxy& operator=(const LatencyProxy&) = delete;

  // Listens on 127.0.0.1 at a free port; false when it cannot.
  [[nodiscard]] bool start();
  // Closes every connection at once, in flight or not, and waits for the threads.
  void stop();

  int port() const { return port_; }

  // Connections accepted since start(); each is one TCP connection a client opened.
  std::int64_t connectionsAccepted() const { return accepted_.load(); }

 private:
  struct Link;

  void acceptLoop();
  void reapFinished();

  const int targetPort_;
  const std::chrono::microseconds delay_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};  // stop() writes to [1] to end the accept loop
  int port_ = 0;
  std::thread acceptor_;
  std::mutex linksMutex_;
  std::vector<std::unique_ptr<Link>> links_;
  std::atomic<std::int64_t> accepted_{0};
};

}  // namespace sfx::bench
