// A TCP server on 127.0.0.1 for peers that cpp-httplib cannot play: it
// records every request exactly as it arrived, then lets the test answer
// with raw bytes, cut the answer short or never answer at all. Connections
// are served one after another on the server's own thread. A server that
// speaks first (FTP) gets the connection before any request is read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/test_socket.h"

namespace sfx::test {

// How long the server waits for a request to arrive or to be read whole;
// a client that stays silent longer is dropped so no test can hang on it.
inline constexpr std::chrono::milliseconds kRawRequestWait{5000};
// How often the accept loop looks at the stop flag.
inline constexpr int kRawPollMs = 20;

class RawServer {
 public:
  // Called with the connected socket and the request head (up to and
  // including the blank line; empty when the server speaks first); the
  // server closes the socket afterwards.
  using Responder = std::function<void(RawServer& server, Socket fd, const std::string& request)>;
  enum class Opening { ClientSpeaks, ServerSpeaks };

  explicit RawServer(Responder respond, Opening opening = Opening::ClientSpeaks)
      : respond_(std::move(respond)), opening_(opening) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }

  ~RawServer() {
    release();
    thread_.join();
    closeSocket(listener_);
  }

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const { return connections_.load(); }

  // Ends every hold of the responders and takes no more connections.
  void release() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
  }

  // For a responder that holds the connection open: returns at release() or
  // when the server is being destroyed, or after `limit` at the latest; true
  // in the first cases.
  bool holdUntilStopped(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return stopped_.wait_for(lock, limit, [this] { return stopping_; });
  }

 private:
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void serve() {
    while (!stopping()) {
      const Socket fd = acceptWithin(listener_, kRawPollMs);
      if (fd == kNoSocket) continue;
      ++connections_;
      const std::string request = opening_ == Opening::ClientSpeaks ? readHead(fd) : std::string();
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      respond_(*this, fd, request);
      closeSocket(fd);
    }
  }

  static std::string readHead(Socket fd) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + kRawRequestWait;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readableWithin(fd, static_cast<int>(left.count()))) break;
      char buffer[4096];
      const long got = receiveSome(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    return head;
  }

  Responder respond_;
  Opening opening_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<std::string> requests_;
  std::atomic<int> connections_{0};
};

}  // namespace sfx::test
