// Debian's nginx, started by a test or a benchmark on 127.0.0.1 at a free
// port with a configuration of its own in a folder of the caller's: TLS with
// the certificate given, HTTP/2 offered (ALPN) or not, the files of a folder
// served as they are. Its access log names, for each request, the
// connection that carried it and the protocol, which is how the tests count
// connections and tell HTTP/2 from HTTP/1.1. Linux only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/self_signed_certificate.h"

extern char** environ;

namespace sfx::test {

// One line of the access log.
struct NginxRequest {
  std::string connection;  // nginx's serial number of the connection
  std::string protocol;    // "HTTP/2.0" or "HTTP/1.1"
  int status = 0;
  std::string path;
};

class NginxServer {
 public:
  // `folder` holds the configuration, the logs and nginx's temporary files;
  // `root` the files served; `directives` go into the server's block as
  // they are (a benchmark's "limit_rate 1m;").
  NginxServer(std::string folder, std::string root, CertificateFiles certificate, bool http2,
              std::string directives = {})
      : folder_(std::move(folder)),
        root_(std::move(root)),
        certificate_(std::move(certificate)),
        http2_(http2),
        directives_(std::move(directives)) {}
  ~NginxServer() { stop(); }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Starts nginx and waits, at most a few seconds, until it accepts
  // connections; false when it could not (nginx missing, no port).
  bool start() {
    for (int attempt = 0; attempt < kStartAttempts && pid_ <= 0; ++attempt) {
      port_ = freePort();
      if (port_ <= 0 || !writeConfiguration()) return false;
      const std::string config = folder_ + "/nginx.conf";
      std::vector<std::string> args = {"nginx", "-p", folder_, "-c", config, "-e", folder_ + "/error.log"};
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      const int rc = posix_spawnp(&pid, "nginx", &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (rc != 0) return false;
      pid_ = pid;
      if (!waitUntilListening()) stop();  // the port was taken meanwhile: another one
    }
    return pid_ > 0;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // the master ends its workers, then itself
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }

  // The requests served so far, in the order they were logged.
  [[nodiscard]] std::vector<NginxRequest> requests() const {
    std::vector<NginxRequest> out;
    std::ifstream log(folder_ + "/access.log");
    std::string line;
    while (std::getline(log, line)) {
      std::istringstream fields(line);
      NginxRequest request;
      if (fields >> request.connection >> request.protocol >> request.status >> request.path) out.push_back(request);
    }
    return out;
  }
  // The connections that carried them.
  [[nodiscard]] std::set<std::string> connections() const {
    std::set<std::string> out;
    for (const NginxRequest& request : requests()) out.insert(request.connection);
    return out;
  }

 private:
  static constexpr int kStartAttempts = 3;
  // nginx starts in milliseconds; this bounds a start that went wrong.
  static constexpr std::chrono::seconds kStartLimit{10};

  static int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
  }

  bool writeConfiguration() const {
    std::ofstream config(folder_ + "/nginx.conf");
    // As root, nginx would run its workers as nobody, who may not read the caller's folder.
    if (::geteuid() == 0) config << "user root;\n";
    config << "daemon off;\nmaster_process on;\nworker_processes 1;\npid " << folder_ << "/nginx.pid;\n"
           << "error_log " << folder_ << "/error.log;\n"
           << "events { worker_connections 1024; }\n"
           << "http {\n"
           << "  default_type application/octet-stream;\n"
           << "  log_format requests '$connection $server_protocol $status $request_uri';\n"
           << "  access_log " << folder_ << "/access.log requests;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      config << "  " << kind << "_temp_path " << folder_ << "/" << kind << ";\n";
    }
    // A web server keeps a connection for many requests, as a real site's does.
    config << "  keepalive_requests 100000;\n"
           << "  server {\n"
           << "    listen 127.0.0.1:" << port_ << " ssl" << (http2_ ? " http2" : "") << ";\n"
           << "    ssl_certificate " << certificate_.certificate << ";\n"
           << "    ssl_certificate_key " << certificate_.key << ";\n"
           << "    root " << root_ << ";\n"
           << "    " << directives_ << "\n"
           << "  }\n"
           << "}\n";
    return static_cast<bool>(config.flush());
  }

  bool waitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // ended: the port was taken
        pid_ = -1;
        return false;
      }
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (connected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string folder_;
  std::string root_;
  CertificateFiles certificate_;
  bool http2_;
  std::string directives_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace sfx::test
