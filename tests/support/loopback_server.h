// An HTTP server on 127.0.0.1 at a free port, run on its own thread for the
// life of the object. Register handlers on `http` before calling start().
#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace sfx::test {

class LoopbackServer {
 public:
  LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}
  // Another kind of server, such as a TLS one (self_signed_certificate.h).
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& http() { return *server_; }

  // Binds 127.0.0.1 at a free port, which listens from then on, without a
  // thread: a test may fork its children after it and start() after them.
  void bind() {
    if (port_ == 0) port_ = server_->bind_to_any_port("127.0.0.1");
  }
  // Binds, unless bound, and serves. A client may connect as soon as this returns.
  void start() {
    bind();
    thread_ = std::thread([this] {
      server_->listen_after_bind();
      listenEnded_ = true;
    });
  }

  void stop() {
    if (thread_.joinable()) {
      // stop() is ignored until the accept loop runs; wait for it to start,
      // unless it has ended on its own already (a failed accept ends it).
      while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  int port_ = 0;
};

}  // namespace sfx::test
