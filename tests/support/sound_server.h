// A real sound server for the tests that play sounds: PulseAudio with a null
// sink (it plays into nothing, at the pace of a sound card), started by the
// test with a runtime folder of its own and reached through a socket there;
// PULSE_SERVER points this process (and GStreamer's sink in it) at it, so no
// test plays through the machine's own sound. Linux only: a process of its own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace sfx::test {

class SoundServer {
 public:
  // Far more than the server takes to start, under a sanitizer too.
  static constexpr std::chrono::seconds kStartLimit{15};

  // Starts the server in `folder` (made if missing, removed when the server
  // stops); ready() says whether it listens.
  explicit SoundServer(const std::filesystem::path& folder) : folder_(folder), socket_(folder / "pulse.sock") {
    std::filesystem::create_directories(folder_ / "run");
    std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
    const std::vector<std::string> command = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--log-target=stderr",
        "-L",
        "module-null-sink sink_name=tests",
        "-L",
        "module-native-protocol-unix socket=" + socket_.string() + " auth-anonymous=1"};
    // Its runtime and configuration folders are the test's, whoever runs it.
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + (folder_ / "run").string(), "HOME=" + folder_.string(),
                                            "XDG_CONFIG_HOME=" + folder_.string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      if (variable.rfind("XDG_RUNTIME_DIR=", 0) != 0 && variable.rfind("HOME=", 0) != 0 &&
          variable.rfind("XDG_CONFIG_HOME=", 0) != 0 && variable.rfind("PULSE_", 0) != 0)
        environment.push_back(variable);
    }
    std::vector<char*> argv, envp;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const std::string log = (folder_ / "pulseaudio.log").string();
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server dies with the test, even one a sanitizer aborts, and never
      // holds the test's output open: ctest would wait for it to close.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const int quiet = ::open("/dev/null", O_RDWR);
      const int logged = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(quiet, 0);
      ::dup2(quiet, 1);
      ::dup2(logged, 2);
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (pid_ > 0 && !listens() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ready_ = pid_ > 0 && listens();
    if (ready_) ::setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), 1);
  }
  // Stops the server and removes its folder.
  ~SoundServer() {
    ::unsetenv("PULSE_SERVER");
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  // What the server printed, for a test that finds it not ready.
  [[nodiscard]] std::string log() const {
    std::string text;
    if (FILE* file = std::fopen((folder_ / "pulseaudio.log").c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
      std::fclose(file);
    }
    return text;
  }
  // The streams playing into the server now, as its own client (pactl) lists them.
  [[nodiscard]] int playingStreams() const {
    FILE* pactl = ::popen("pactl list short sink-inputs 2>/dev/null", "r");
    if (pactl == nullptr) return -1;
    int lines = 0;
    for (int c; (c = std::fgetc(pactl)) != EOF;) lines += c == '\n' ? 1 : 0;
    return ::pclose(pactl) == 0 ? lines : -1;
  }

 private:
  [[nodiscard]] bool listens() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
  }

  std::filesystem::path folder_;
  std::filesystem::path socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace sfx::test
