// A site that refuses hot-linking, as sites that host sound files do: its
// listing page opens for anyone (and sets a cookie of the visit), its audio
// files answer 403 unless the request names the listing page as Referer
// and, when asked, carries the member's login cookie. It records the
// headers of every request, so tests see what was sent.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/loopback_server.h"

namespace sfx::test {

class GuardedSite {
 public:
  struct Seen {
    std::string path;
    std::string referer;
    std::string cookie;
    std::string userAgent;
  };

  // `loginCookie` ("sid=secret"): the files also need it; empty: they do not.
  explicit GuardedSite(std::string loginCookie = {}) : loginCookie_(std::move(loginCookie)) {
    server_.http().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      const Seen seen{request.path, request.get_header_value("Referer"), request.get_header_value("Cookie"),
                      request.get_header_value("User-Agent")};
      std::lock_guard lock(mutex_);
      seen_.push_back(seen);
      if (const auto page = pages_.find(request.path); page != pages_.end()) {
        response.set_header("Set-Cookie", "visited=yes; Path=/");
        response.set_content(page->second, "text/html; charset=utf-8");
        return;
      }
      if (request.path.rfind("/go/", 0) == 0) {  // a mirror's redirect to the file
        response.set_redirect("/files/" + request.path.substr(4));
        return;
      }
      const auto file = files_.find(request.path);
      if (file == files_.end()) {
        response.status = 404;
        return;
      }
      const bool fromListing = seen.referer.rfind(server_.url("/list"), 0) == 0;
      const bool loggedIn = loginCookie_.empty() || seen.cookie.find(loginCookie_) != std::string::npos;
      if (!fromListing || !loggedIn) {
        response.status = 403;
        return;
      }
      response.set_content(file->second, "audio/mpeg");
    });
    server_.start();
  }

  // Listing pages live under /list, files under /files; both before the first request.
  void page(const std::string& path, const std::string& utf8Body) {
    std::lock_guard lock(mutex_);
    pages_[path] = utf8Body;
  }
  void file(const std::string& path, const std::string& body) {
    std::lock_guard lock(mutex_);
    files_[path] = body;
  }

  [[nodiscard]] std::string url(const std::string& path) const { return server_.url(path); }
  [[nodiscard]] int port() const { return server_.port(); }
  [[nodiscard]] std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  [[nodiscard]] LoopbackServer& server() { return server_; }

 private:
  const std::string loginCookie_;
  // Declared before the server, so they outlive its threads.
  std::mutex mutex_;
  std::map<std::string, std::string> pages_, files_;
  std::vector<Seen> seen_;
  LoopbackServer server_;
};

}  // namespace sfx::test
