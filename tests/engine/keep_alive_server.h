// An HTTP/1.1 server on 127.0.0.1 that keeps connections open and serves
// each on a thread of its own, counting what the engine's connection pool
// is about: connections accepted, and the most open at one time. Answers
// come from a handler that may also hold an answer back, cut it short or
// reset the connection, and serves byte ranges (serveRange) as a file
// server does.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_socket.h"
#include "text/ascii.h"

namespace sfx::test {

struct HttpRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case

  [[nodiscard]] std::optional<std::string> header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::nullopt : std::optional(found->second);
  }
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sent before the rest of the body, which waits for `hold` to return.
  std::size_t sendFirst = std::string::npos;
  std::function<void()> hold;
  // After the first part: the connection is reset (RST) instead of going on.
  bool resetAfterFirst = false;
};

// The answer to a GET of `content` as a file server gives it: 206 with the
// asked range ("bytes=FIRST-" or "bytes=FIRST-LAST") when the request's
// Range is satisfiable and its If-Range (if any) matches `etag`, else 200
// with the whole.
inline HttpReply serveRange(const HttpRequest& request, const std::string& content, const std::string& etag) {
  HttpReply reply;
  reply.headers.push_back({"ETag", etag});
  reply.headers.push_back({"Accept-Ranges", "bytes"});
  const std::optional<std::string> range = request.header("range");
  const std::optional<std::string> ifRange = request.header("if-range");
  std::size_t first = 0;
  std::size_t last = content.size() - 1;
  if (range && range->rfind("bytes=", 0) == 0 && (!ifRange || *ifRange == etag)) {
    const std::size_t dash = range->find('-');
    first = std::stoul(range->substr(6));
    if (dash != std::string::npos && dash + 1 < range->size()) {
      last = std::min<std::size_t>(std::stoul(range->substr(dash + 1)), content.size() - 1);
    }
    if (first < content.size() && first <= last) {
      reply.status = 206;
      reply.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                    std::to_string(content.size())});
    } else {
      first = 0;
      last = content.size() - 1;
    }
  }
  reply.body = content.substr(first, last + 1 - first);
  return reply;
}

class KeepAliveServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit KeepAliveServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = listenOnLoopback(port_, 64);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~KeepAliveServer() {
    stopping_ = true;
    acceptor_.join();
    {
      const std::lock_guard lock(mutex_);
      for (const Socket fd : open_) shutdownSocket(fd);
    }
    for (std::thread& thread : threads_) thread.join();
    closeSocket(listener_);
  }
  KeepAliveServer(const KeepAliveServer&) = delete;
  KeepAliveServer& operator=(const KeepAliveServer&) = delete;

  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  [[nodiscard]] int accepted() const { return accepted_.load(); }
  [[nodiscard]] int mostOpen() const { return mostOpen_.load(); }
  [[nodiscard]] int openNow() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(open_.size());
  }
  [[nodiscard]] std::vector<HttpRequest> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // How long an idle kept connection or a silent client is waited for.
  static constexpr int kIdleMs = 10000;
  static constexpr int kPollMs = 20;

  void acceptLoop() {
    while (!stopping_) {
      const Socket fd = acceptWithin(listener_, kPollMs);
      if (fd == kNoSocket) continue;
      ++accepted_;
      const std::lock_guard lock(mutex_);
      open_.push_back(fd);
      mostOpen_ = std::max<int>(mostOpen_, static_cast<int>(open_.size()));
      threads_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(Socket fd) {
    std::string buffer;
    bool reset = false;
    while (!stopping_ && !reset) {
      const std::optional<HttpRequest> request = readRequest(fd, buffer);
      if (!request) break;
      {
        const std::lock_guard lock(mutex_);
        requests_.push_back(*request);
      }
      reset = !answer(fd, *request, handler_(*request));
    }
    {
      const std::lock_guard lock(mutex_);
      open_.erase(std::find(open_.begin(), open_.end(), fd));
    }
    if (reset) resetOnClose(fd);
    closeSocket(fd);
  }

  // False when the connection is to be reset.
  static bool answer(Socket fd, const HttpRequest& request, const HttpReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
    const std::string body = request.method == "HEAD" ? std::string() : reply.body;
    const std::size_t first = std::min(reply.sendFirst, body.size());
    if (!sendAll(fd, head + body.substr(0, first))) return true;
    if (first < body.size()) {
      if (reply.resetAfterFirst) return false;
      if (reply.hold) reply.hold();
      sendAll(fd, body.substr(first));
    }
    return true;
  }

  std::optional<HttpRequest> readRequest(Socket fd, std::string& buffer) const {
    std::size_t end = 0;
    int waitedMs = 0;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (stopping_ || waitedMs >= kIdleMs) return std::nullopt;
      if (!readableWithin(fd, kPollMs)) {
        waitedMs += kPollMs;
        continue;
      }
      char chunk[4096];
      const long n = receiveSome(fd, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    HttpRequest request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    request.method = first.substr(0, first.find(' '));
    request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    while (lineEnd != std::string::npos) {
      const std::size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), foldAsciiCase);
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      request.headers[name] = value == std::string::npos ? std::string() : line.substr(value);
    }
    return request;
  }

  Handler handler_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> mostOpen_{0};
  mutable std::mutex mutex_;
  std::vector<Socket> open_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace sfx::test
