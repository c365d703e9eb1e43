// The proxies a company's or a country's firewall puts between a user and
// the sites, as Debian packages them: tinyproxy (HTTP) and microsocks
// (SOCKS5), each started by the test on 127.0.0.1 with a log of its own, so
// that a test proves from that log that its traffic went through the proxy.
// Linux only: a process of its own per proxy.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_socket.h"

extern char** environ;

namespace sfx::test {

class ProxyProcess {
 public:
  struct Login {
    std::string user, password;
  };

  // tinyproxy with its log in `folder`, asking for `login` when given.
  static ProxyProcess tinyproxy(const std::string& folder, const std::optional<Login>& login = std::nullopt) {
    ProxyProcess proxy(folder + "/tinyproxy.log");
    const std::string config = folder + "/tinyproxy.conf";
    std::ofstream out(config);
    out << "Port " << proxy.port_ << "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" << proxy.logPath_
        << "\"\nLogLevel Connect\nMaxClients 32\nAllow 127.0.0.1\n";
    if (login) out << "BasicAuth " << login->user << " " << login->password << "\n";
    out.close();
    proxy.start({"tinyproxy", "-d", "-c", config});
    return proxy;
  }

  // microsocks, whose lines on its standard error ("client[N] 127.0.0.1:
  // connected to HOST:PORT") are its log; stdbuf writes each line at once.
  static ProxyProcess microsocks(const std::string& folder, const std::optional<Login>& login = std::nullopt) {
    ProxyProcess proxy(folder + "/microsocks.log");
    std::vector<std::string> command = {
        "stdbuf", "-oL", "microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxy.port_)};
    if (login) command.insert(command.end(), {"-u", login->user, "-P", login->password});
    proxy.start(command, proxy.logPath_);
    return proxy;
  }

  ProxyProcess(ProxyProcess&& other) noexcept
      : logPath_(std::move(other.logPath_)), port_(other.port_), pid_(std::exchange(other.pid_, -1)) {}
  ProxyProcess& operator=(ProxyProcess&&) = delete;
  ~ProxyProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string log() const {
    std::ifstream in(logPath_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Until the log holds `text`, or a few seconds have passed (false).
  [[nodiscard]] bool logShows(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  explicit ProxyProcess(std::string logPath) : logPath_(std::move(logPath)), port_(closedPort()) {}

  // Spawns the command (standard output into `output` when given) and waits,
  // a bounded time, until it accepts connections.
  void start(const std::vector<std::string>& command, const std::string& output = {}) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << command[0] << " could not start: is it installed (scripts/deps.sh)?";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (acceptsConnections()) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << command[0] << " did not listen on " << port_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  [[nodiscard]] bool acceptsConnections() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
  }

  std::string logPath_;
  int port_;
  pid_t pid_ = -1;
};

}  // namespace sfx::test
