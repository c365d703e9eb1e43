/*
 * Tests the CurlDownload engine end to end against servers on 127.0.0.1. An HTTP library server
 * stands in for well-behaved peers, RawServer for peers that send partial bodies or never answer,
 * and a small FTP server is built on RawServer. Each test uses the Engine fixture, whose engine
 * takes one task at a time and reports it to a Recorder as kCodeBegun and kCodeEnded events with
 * an outcome and errors, writing into the fixture's folder. Covered are completed files, failures
 * before any request, the running task's temporary file and progress, refusals, free names,
 * stopping on destruction, connection reuse, certificates, proxies and Referer, and FTP logins.
 */
#include "platform/curl_download.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "platform/file_system.h"
#include "tests/platform/engine_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/self_signed_certificate.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::Clock;
using test::Engine;
using test::kWait;
using test::readFile;
using test::Recorder;
using test::TempDir;
using test::waitUntil;
using test::writeFile;

// ---------------------------------------------------------------------------
// Helpers

// A TCP server on 127.0.0.1 that runs `handler` on each connection, one at a
// time, for peers that misbehave in ways an HTTP library will not.
class RawServer {
 public:
  using Handler = std::function<void(int fd, RawServer& server)>;

  explicit RawServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one; getsockname then reads the chosen
    // port back into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On any failure the test is marked failed and no thread starts, so port_ stays 0 and url()
    // names port 0.
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listen_, 8) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "raw server: " << strerror(errno);
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    // Release comes first, because a handler blocked in waitForRelease, or serve() blocked in
    // poll, would otherwise keep join() waiting.
    release();
    if (thread_.joinable()) thread_.join();
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int connections() const { return connections_.load(); }

  // Ends every wait of the handlers, for good.
  void release() {
    // The wake pipe is never read, so one byte keeps it readable for good and every later poll on
    // it returns at once. exchange makes sure only the first call writes that byte.
    if (!released_.exchange(true)) (void)!write(wake_[1], "x", 1);
  }
  // For handlers: until release() or `limit`.
  void waitForRelease(std::chrono::milliseconds limit = kWait) {
    pollfd wake{wake_[0], POLLIN, 0};
    // Returns on the wake byte or after limit, whichever comes first; a timeout is not reported.
    poll(&wake, 1, static_cast<int>(limit.count()));
  }
  // For handlers: reads the request head, or gives up after a while.
  static std::string readHead(int fd) {
    std::string head;
    char buffer[4096];
    // Each read waits at most five seconds. A timeout, end of stream or error returns whatever has
    // arrived, possibly without the blank line.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd in{fd, POLLIN, 0};
      if (poll(&in, 1, 5000) <= 0) break;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
  }
  static void send(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
      // Any failure ends the send silently.
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

 private:
  void serve() {
    while (true) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Stops once release() has made the wake pipe readable, or on a poll error.
      if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Counted before the handler runs, so a test can see a connection arrive while the handler
      // is still waiting.
      ++connections_;
      // The handler runs on this thread, so a second connection waits in the backlog until it
      // returns. Closing afterwards ends the peer's stream.
      handler_(fd, *this);
      close(fd);
    }
  }

  Handler handler_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> released_{false};
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
  // Binds to port 0 so the kernel picks a free port, then closes the socket, so nothing listens on
  // the number returned.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// ---------------------------------------------------------------------------
// Completed transfers

TEST_F(Engine, CompletedFilesAreIdenticalAndCarryTheirLength) {
  // Over 3 MiB each with odd tails, so the files span many reads and do not end on a round size.
  const std::string fixed = bytesOf(3 * 1024 * 1024 + 123, 1);
  const std::string chunked = bytesOf(3 * 1024 * 1024 + 77, 2);
  test::LoopbackServer server;
  server.http().Get("/fixed.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(fixed, "application/octet-stream");
  });
  server.http().Get("/chunked.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
      // Sends 64 KiB pieces from offset onward. At the end it closes the sink and returns true, so
      // the chunked body ends cleanly.
      const std::size_t piece = std::min<std::size_t>(65536, chunked.size() - offset);
      if (piece == 0) {
        sink.done();
        return true;
      }
      return sink.write(chunked.data() + offset, piece);
    });
  });
  server.http().Get("/empty.wav", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/octet-stream");
  });
  server.http().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    const int left = std::stoi(req.matches[1]);
    // Counts down: /hop/3 goes to /hop/2, /hop/1 and /hop/0, then to /chunked.mp3. That is four
    // redirects in all, 301 on odd counts and 302 on even ones.
    res.set_redirect(left > 0 ? "/hop/" + std::to_string(left - 1) : "/chunked.mp3", left % 2 ? 301 : 302);
    // Each redirect carries a body of its own, which must not end up in the file.
    res.set_content("a redirect's own body, with its own length", "text/plain");
  });
  server.start();

  struct Case {
    const char* name;
    std::string url;
    std::string targetName;  // UTF-8
    const std::string* body;
    // The value kCodeBegun should carry: the announced length, or -1 when the response has none,
    // as with chunked responses.
    std::int64_t announced;
  };
  const std::string none;
  const Case cases[] = {
      {"with a Content-Length", server.url("/fixed.mp3"), "fixed.mp3", &fixed, std::int64_t(fixed.size())},
      {"chunked, no length", server.url("/chunked.mp3"), "chunked.mp3", &chunked, -1},
      {"empty file", server.url("/empty.wav"), "empty.wav", &none, 0},
      {"scheme in capitals", "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/fixed.mp3", "caps.mp3", &fixed,
       std::int64_t(fixed.size())},
      {"Chinese target name", server.url("/fixed.mp3"), "雨声 (夜).mp3", &fixed, std::int64_t(fixed.size())},
      {"after three redirects", server.url("/hop/3"), "hops.mp3", &chunked, -1},
  };
  // The umask can only be read by setting it, so it is set to 0 and put straight back. A mask of
  // 022, for example, makes the expected mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(download(c.url, c.targetName));
    const Recorder& r = recorder();
    EXPECT_EQ(r.outcome(), TransferOutcome::Completed);
    ASSERT_TRUE(r.event(kCodeBegun));
    EXPECT_EQ(r.event(kCodeBegun)->value1, c.announced);
    // kCodeEnded carries the count of bytes received.
    EXPECT_EQ(r.event(kCodeEnded)->value1, std::int64_t(c.body->size()));
    EXPECT_EQ(r.errors(), std::vector<std::string>{});
    // EXPECT_TRUE is used instead of EXPECT_EQ so that megabytes of bytes stay out of a failure
    // message.
    EXPECT_TRUE(readFile(dir.file(c.targetName)) == *c.body) << "the file's bytes differ";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{c.targetName}) << "only the file, no temporary file";
    struct stat info {};
    ASSERT_EQ(stat(dir.file(c.targetName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "the mode of any new file";
    // Removed so the next case finds the folder empty again.
    std::filesystem::remove(dir.file(c.targetName));
  }
  engine.reset();  // closes its kept connections, so the servers stop at once
}

// ---------------------------------------------------------------------------
// Failures: Failed in kCodeEnded, the reason first, no file left

TEST_F(Engine, TargetThatCannotBeCreatedFailsBeforeAnyRequest) {
  std::atomic<int> requests{0};
  test::LoopbackServer server;
  server.http().Get("/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("data", "application/octet-stream");
  });
  server.start();
  writeFile(dir.file("plain-file"), "x");
  const std::string locked = dir.file("locked");
  std::filesystem::create_directory(locked);

  struct Case {
    const char* name;
    std::string targetName;
    std::string reasonPart;
  };
  // The first two reasons are the system's error texts for a folder that is a file or is missing.
  // The third is the engine's own text for a name ending in a slash.
  const Case cases[] = {
      {"folder is a regular file", "plain-file/a.mp3", "Not a directory"},
      {"folder missing", "missing/a.mp3", "No such file or directory"},
      {"no file name", "locked/", "no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(download(server.url("/a.mp3"), c.targetName));
    EXPECT_EQ(recorder().outcome(), TransferOutcome::Failed);
    EXPECT_FALSE(recorder().event(kCodeBegun));
    ASSERT_EQ(recorder().errors().size(), 1u);
    EXPECT_NE(recorder().errors()[0].find(c.reasonPart), std::string::npos) << recorder().errors()[0];
    // Checked after every case, because the third target names this folder itself.
    EXPECT_TRUE(std::filesystem::is_empty(locked));
  }
  // Overrides the task's local file so its path ends in a byte that does not convert from GB18030.
  ASSERT_TRUE(download(server.url("/a.mp3"), "unused", [&](TaskParam& p) { p.localFile = target("") + "\x81"; }));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Failed) << "a target that is not valid GB18030";
  EXPECT_EQ(recorder().errors(),
            std::vector<std::string>{"bad text in the task: the target path is not valid GB18030"});
  EXPECT_EQ(requests.load(), 0) << "no request for a file that has nowhere to go";
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"locked", "plain-file"}));
  engine.reset();  // closes its kept connections, so the server stops at once
}

TEST_F(Engine, UnwritableFolderFails) {
  // Root bypasses the permission bits, so the folder would stay writable.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not bind";
  test::LoopbackServer server;
  server.http().Get("/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("data", "application/octet-stream");
  });
  server.start();
  const std::string locked = dir.file("locked");
  std::filesystem::create_directory(locked);
  // The owner may list and enter the folder but not create anything in it.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ASSERT_TRUE(download(server.url("/a.mp3"), "locked/a.mp3"));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Failed);
  ASSERT_EQ(recorder().errors().size(), 1u);
  EXPECT_NE(recorder().errors()[0].find("Permission denied"), std::string::npos) << recorder().errors()[0];
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  engine.reset();
}

// ---------------------------------------------------------------------------
// A running task: progress, the temporary file, refusals while busy

// Headers announcing `length` bytes, then `sent` of them, then silence
// until the server is released.
RawServer::Handler partialBody(std::size_t length, std::size_t sent) {
  return [=](int fd, RawServer& server) {
    RawServer::readHead(fd);
    // The headers announce length bytes, but only sent of them follow. After release the handler
    // returns and serve() closes the socket, which cuts the body short.
    RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + bytesOf(sent));
    server.waitForRelease();
  };
}

TEST_F(Engine, RunningTaskShowsProgressOnAFullLengthFileAndRefusesOthers) {
  constexpr std::size_t kLength = 100000;
  constexpr std::size_t kSent = 4000;
  RawServer server(partialBody(kLength, kSent));
  Recorder& r = nextRecorder();
  AddTaskResult duringEnd = AddTaskResult::Accepted;
  // Runs inside the kCodeEnded callback, to see whether the engine still holds the task at that
  // point.
  r.duringEnd = [&] { duringEnd = engine->addTask(r.param(server.url("/b.mp3"), target("b.mp3"))); };
  ASSERT_EQ(engine->addTask(r.param(server.url("/a.mp3"), target("a.mp3"))), AddTaskResult::Accepted);

  ASSERT_TRUE(r.waitBegun());
  EXPECT_EQ(r.event(kCodeBegun)->value1, std::int64_t(kLength));
  // Progress counts the bytes received: all 4000 the server sent.
  ASSERT_TRUE(waitUntil([&] { return engine->doneLength() == std::int64_t(kSent); }));
  // The engine gives its path in GB18030, so it is converted for the file-system calls.
  const std::string path = gb18030ToUtf8(engine->localFilePath()).text;
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir.path()));
  // The temporary file sits beside the target, with a dot in front of its name.
  EXPECT_EQ(std::filesystem::path(path).filename().string().front(), '.') << path;
  EXPECT_EQ(fileSize(path), std::int64_t(kLength)) << "full length before the data";
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.mp3"))) << "nothing under the target's name yet";
  // takeSpeed hands out the bytes since its last call and then resets, so a second call right
  // after gives 0.
  EXPECT_EQ(engine->takeSpeed(), std::int64_t(kSent));
  EXPECT_EQ(engine->takeSpeed(), 0);
  EXPECT_EQ(engine->addTask(r.param(server.url("/b.mp3"), target("b.mp3"))), AddTaskResult::Busy);
  // Refused as Busy even with an empty URL, which shows a running task is checked before the URL.
  EXPECT_EQ(engine->addTask(r.param("", target("b.mp3"))), AddTaskResult::Busy);

  server.release();  // the connection closes: the body is cut short
  ASSERT_TRUE(r.waitEnded());
  EXPECT_EQ(duringEnd, AddTaskResult::Busy) << "the object holds the task until kCodeEnded has returned";
  EXPECT_EQ(r.outcome(), TransferOutcome::Failed);
  EXPECT_EQ(r.event(kCodeEnded)->value1, std::int64_t(kSent));
  EXPECT_FALSE(std::filesystem::exists(path));
  // Once kCodeEnded has returned the object is empty and takes the next task.
  ASSERT_TRUE(waitUntil([&] { return engine->doneLength() == 0 && engine->localFilePath().empty(); }));
  Recorder& next = nextRecorder();
  // A port with no listener: the task is accepted and still has to reach kCodeEnded.
  EXPECT_EQ(offer(next.param("http://127.0.0.1:" + std::to_string(closedPort()) + "/c.mp3", target("c.mp3"))),
            AddTaskResult::Accepted);
  EXPECT_TRUE(next.waitEnded());
}

TEST_F(Engine, UnusableUrlsAreRefusedWithNothingStarted) {
  struct Case {
    const char* name;
    std::string url;
  };
  // Each of these is refused before anything starts: unsupported schemes, missing hosts, no
  // scheme, and a URL that does not convert from GB18030.
  const Case cases[] = {
      {"empty", ""},
      {"mms", "mms://x/a"},
      {"file", "file:///etc/passwd"},
      {"no host", "http://"},
      {"https without a host", "https://"},
      {"javascript", "javascript:alert(1)"},
      {"no scheme", "example.com/a.mp3"},
      {"not GB18030", "http://127.0.0.1/\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine->addTask(nextRecorder().param(c.url, target("a.mp3"))), AddTaskResult::UnusableUrl);
    EXPECT_EQ(engine->localFilePath(), "");
    EXPECT_EQ(engine->doneLength(), 0);
    EXPECT_EQ(engine->takeSpeed(), 0);
  }
  engine.reset();  // would wait for any thread that had started
  // Refused tasks must never reach their recorder, not even with kCodeEnded.
  for (const auto& r : recorders_) EXPECT_TRUE(r->events().empty());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Names: never overwrite, never skip

TEST_F(Engine, ExistingTargetsAreKeptAndTheFileTakesTheNextFreeName) {
  test::LoopbackServer server;
  server.http().Get("/new", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("new", "application/octet-stream");
  });
  server.start();

  struct Case {
    const char* name;
    std::string targetName;
    std::vector<std::string> expectedNames;  // of three downloads in a row
  };
  const std::string longStem(84, '\0');
  std::string chinese;
  for (int i = 0; i < 84; ++i) chinese += "声";  // 252 bytes in UTF-8
  // At the limit, 252 bytes of name plus ".mp" make 255. Adding "(1)" costs three bytes, so the
  // stem is cut to 249 bytes, 83 whole characters, keeping the name at 249 + 3 + 3 = 255.
  const Case cases[] = {
      {"with an extension", "rain.mp3", {"rain.mp3", "rain(1).mp3", "rain(2).mp3"}},
      {"without a dot", "rain", {"rain", "rain(1)", "rain(2)"}},
      {"dots in the stem", "a.b.c.wav", {"a.b.c.wav", "a.b.c(1).wav", "a.b.c(2).wav"}},
      {"name at the length limit",
       chinese + ".mp",
       {chinese + ".mp", chinese.substr(0, 249) + "(1).mp", chinese.substr(0, 249) + "(2).mp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.file(c.targetName), "old");
    // Starts at 1 because index 0 is the name the old file already holds, so each case runs two
    // downloads.
    for (std::size_t i = 1; i < c.expectedNames.size(); ++i) {
      ASSERT_TRUE(download(server.url("/new"), c.targetName));
      EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
      EXPECT_EQ(readFile(dir.file(c.expectedNames[i])), "new");
      EXPECT_EQ(gb18030ToUtf8(engine->localFilePath()).text, dir.file(c.expectedNames[i])) << "the name it took";
    }
    EXPECT_EQ(readFile(dir.file(c.targetName)), "old") << "never overwritten";
    std::vector<std::string> expected = c.expectedNames;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    for (const std::string& name : c.expectedNames) std::filesystem::remove(dir.file(name));
  }
  engine.reset();
}

// ---------------------------------------------------------------------------
// Stopping: destruction ends a running task within about a second

TEST_F(Engine, DestructionStopsARunningTaskQuickly) {
  std::atomic<bool> serving{true};
  test::LoopbackServer server;
  server.http().Get("/endless.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
      // Built once and used by every call. Each 16 KiB piece follows a 20 ms pause, so the body
      // never ends while serving is true.
      static const std::string piece = bytesOf(16384);
      std::this_thread::sleep_for(20ms);
      return serving.load() && sink.write(piece.data(), piece.size());
    });
  });
  server.start();
  // Reads the request and never answers it, until released.
  RawServer noAnswer([](int fd, RawServer& s) {
    RawServer::readHead(fd);
    s.waitForRelease();
  });

  struct Case {
    const char* name;
    std::string url;
    bool waitForData;
  };
  const Case cases[] = {
      {"while data flows", server.url("/endless.mp3"), true},
      {"while waiting for an answer", noAnswer.url("/a.mp3"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh engine for each case, since each case destroys the engine.
    engine = std::make_unique<CurlDownload>();
    Recorder& r = nextRecorder();
    ASSERT_EQ(engine->addTask(r.param(c.url, target("a.mp3"))), AddTaskResult::Accepted);
    if (c.waitForData) {
      ASSERT_TRUE(waitUntil([&] { return engine->doneLength() > 0; }));
    } else {
      ASSERT_TRUE(waitUntil([&] { return noAnswer.connections() > 0; }));
    }
    const auto start = Clock::now();
    // Destruction has to stop the task and return within 1.5 s, with kCodeEnded already delivered.
    engine.reset();
    EXPECT_LT(Clock::now() - start, 1500ms);
    ASSERT_TRUE(r.event(kCodeEnded));
    EXPECT_EQ(r.outcome(), TransferOutcome::Stopped);
    // kCodeBegun appears only where the response had started; a task still waiting for an answer
    // stops before it.
    EXPECT_EQ(r.event(kCodeBegun).has_value(), c.waitForData);
    EXPECT_EQ(r.errors().size(), 1u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
  }
  // Ends the endless body so the server's thread can finish.
  serving = false;
}

// ---------------------------------------------------------------------------
// Connections and requests

TEST_F(Engine, SuccessiveTasksReuseTheConnection) {
  std::mutex mutex;
  std::set<int> clientPorts;
  test::LoopbackServer server;
  server.http().Get(R"(/(\d+)\.mp3)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      const std::lock_guard lock(mutex);
      // The client's port tells connections apart. The mutex is there because handlers run on the
      // server's threads.
      clientPorts.insert(req.remote_port);
    }
    res.set_content(bytesOf(1000), "application/octet-stream");
  });
  server.start();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(download(server.url("/" + std::to_string(i) + ".mp3"), std::to_string(i) + ".mp3"));
    EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
  }
  // A single client port across four downloads means the connection was kept and reused.
  EXPECT_EQ(clientPorts.size(), 1u) << "one connection for all four files";
  engine.reset();
}

TEST_F(Engine, HttpsChecksCertificatesAgainstTheStoreItIsGiven) {
  TempDir keys;
  const std::optional<test::CertificateFiles> made = test::makeSelfSignedCertificate(keys.path());
  ASSERT_TRUE(made) << "openssl could not make a test certificate";
  const std::string& cert = made->certificate;
  const std::string data = bytesOf(200000);
  test::LoopbackServer server(cert, made->key);
  ASSERT_TRUE(server.http().is_valid());
  server.http().Get("/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(data, "application/octet-stream");
  });
  server.start();

  // Without the certificate in the engine's store this has to fail, with an error that names the
  // certificate.
  ASSERT_TRUE(download(server.url("/a.mp3", "https"), "a.mp3"));
  expectFailedCleanly();
  EXPECT_NE(recorder().errors().at(0).find("certificate"), std::string::npos) << recorder().errors().at(0);

  // This engine is given the certificate itself as its store. An upper-case scheme also counts as
  // HTTPS.
  engine = std::make_unique<CurlDownload>(EngineOptions{cert});
  ASSERT_TRUE(download(server.url("/a.mp3", "HTTPS"), "a.mp3"));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
  EXPECT_TRUE(readFile(dir.file("a.mp3")) == data);
  engine.reset();
}

// Restores an environment variable on leaving the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Keeps any previous value so the destructor can restore it, or unset the variable when there
    // was none.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Held as given, not copied; the callers here pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(Engine, RequestsCarryOnlyWhatTheRecordAsksFor) {
  std::mutex mutex;
  std::vector<std::string> seen;  // "<server> <target> <referer>"
  auto recordingHandler = [&](const char* serverName) {
    return [&, serverName](const httplib::Request& req, httplib::Response& res) {
      {
        const std::lock_guard lock(mutex);
        const std::string referer = req.has_header("Referer") ? req.get_header_value("Referer") : "-";
        seen.push_back(std::string(serverName) + " " + req.target + " " + referer);
      }
      res.set_content("data", "application/octet-stream");
    };
  };
  test::LoopbackServer origin;
  origin.http().Get(".*", recordingHandler("origin"));
  origin.start();
  test::LoopbackServer proxy;
  proxy.http().Get(".*", recordingHandler("proxy"));
  proxy.start();
  // Both proxy variables point at ports where nothing listens, so a request that honoured them
  // would fail rather than complete.
  const ScopedEnv httpProxy("http_proxy", ("http://127.0.0.1:" + std::to_string(closedPort())).c_str());
  const ScopedEnv allProxy("ALL_PROXY", ("http://127.0.0.1:" + std::to_string(closedPort())).c_str());

  struct Case {
    const char* name;
    std::function<void(TaskParam&)> adjust;
    std::string expected;
  };
  const std::string url = origin.url("/a.mp3");
  // With the record's proxy, the request goes to the proxy, which sees the full URL as the target.
  const Case cases[] = {
      {"plain: no proxy from the environment, no Referer", {}, "origin /a.mp3 -"},
      {"an empty Referer counts as none", [](TaskParam& p) { p.refererValue = ""; }, "origin /a.mp3 -"},
      {"Referer", [](TaskParam& p) { p.refererValue = "http://site/page"; }, "origin /a.mp3 http://site/page"},
      {"proxy from the record", [&](TaskParam& p) { p.proxyServer = proxy.url(""); }, "proxy " + url + " -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(download(url, "a.mp3", c.adjust));
    EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
    std::filesystem::remove(dir.file("a.mp3"));
    const std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.expected);
    // Cleared so that each case sees only its own request.
    seen.clear();
  }
  engine.reset();
}

// ---------------------------------------------------------------------------
// FTP

// A minimal FTP server for one file in extended passive mode. Records the
// commands it was sent.
class FtpServer {
 public:
  explicit FtpServer(std::string file) : file_(std::move(file)), raw_([this](int fd, RawServer&) { serve(fd); }) {}

  std::string url(const std::string& path) const {
    std::string url = raw_.url(path);
    return "ftp" + url.substr(url.find(':'));
  }
  std::vector<std::string> commands() const {
    const std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  static std::string readLine(int fd) {
    std::string line;
    char c = 0;
    // Reads one byte at a time, drops carriage returns and stops at 1024 characters. A timeout or
    // end of stream gives the empty line, which ends the session.
    while (line.size() < 1024) {
      pollfd in{fd, POLLIN, 0};
      if (poll(&in, 1, 5000) <= 0 || read(fd, &c, 1) != 1) return {};
      if (c == '\n') break;
      if (c != '\r') line += c;
    }
    return line;
  }

  void serve(int fd) {
    RawServer::send(fd, "220 ready\r\n");
    int passive = -1;
    // Any empty line ends the session, including an empty line the client sent.
    for (std::string line = readLine(fd); !line.empty(); line = readLine(fd)) {
      {
        const std::lock_guard lock(mutex_);
        commands_.push_back(line);
      }
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "USER") {
        RawServer::send(fd, "331 password please\r\n");
      } else if (verb == "PASS") {
        RawServer::send(fd, "230 logged in\r\n");
      } else if (verb == "PWD") {
        RawServer::send(fd, "257 \"/\"\r\n");
      } else if (verb == "CWD") {
        RawServer::send(fd, "250 here\r\n");
      } else if (verb == "EPSV") {
        // Extended passive mode: a listener on a free loopback port, announced in the 229 reply's
        // |||port| form.
        passive = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(passive, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(passive, 1);
        getsockname(passive, reinterpret_cast<sockaddr*>(&address), &length);
        RawServer::send(fd, "229 passive (|||" + std::to_string(ntohs(address.sin_port)) + "|)\r\n");
      } else if (verb == "TYPE") {
        RawServer::send(fd, "200 type set\r\n");
      } else if (verb == "SIZE") {
        RawServer::send(fd, "213 " + std::to_string(file_.size()) + "\r\n");
      } else if (verb == "RETR" && passive >= 0) {
        RawServer::send(fd, "150 sending\r\n");
        pollfd in{passive, POLLIN, 0};
        // Waits up to five seconds for the client's data connection. The file is sent and its
        // socket closed before 226, so the closing data connection marks the end of the file.
        const int data = poll(&in, 1, 5000) > 0 ? accept4(passive, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (data >= 0) {
          RawServer::send(data, file_);
          close(data);
        }
        close(passive);
        passive = -1;
        RawServer::send(fd, "226 done\r\n");
      } else if (verb == "QUIT") {
        RawServer::send(fd, "221 bye\r\n");
        break;
      } else {
        RawServer::send(fd, "502 not here\r\n");
      }
    }
    // A passive listener left without a RETR is closed here.
    if (passive >= 0) close(passive);
  }

  const std::string file_;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  RawServer raw_;  // last: its thread uses the members above
};

TEST_F(Engine, FtpFetchesWithTheLoginOfTheRecord) {
  struct Case {
    const char* name;
    std::string file;
    std::string user;  // empty: the record's start-up login
    std::string password;
  };
  const Case cases[] = {
      {"start-up login", bytesOf(300000), "", ""},
      {"given login", bytesOf(5000), "sounds", "secret"},
      {"empty file", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FtpServer server(c.file);
    ASSERT_TRUE(download(server.url("/pub/a.mp3"), "a.mp3", [&](TaskParam& p) {
      if (!c.user.empty()) p.ftpUser = c.user;
      if (!c.password.empty()) p.ftpPassword = c.password;
    }));
    EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed) << ::testing::PrintToString(recorder().errors());
    ASSERT_TRUE(recorder().event(kCodeBegun));
    // kCodeBegun has to carry the file's size, which only the SIZE reply states.
    EXPECT_EQ(recorder().event(kCodeBegun)->value1, std::int64_t(c.file.size()));
    EXPECT_TRUE(readFile(dir.file("a.mp3")) == c.file);
    const std::vector<std::string> commands = server.commands();
    // A default TaskParam holds the start-up login that the cases with empty fields expect.
    const TaskParam startUp;
    EXPECT_NE(std::find(commands.begin(), commands.end(), "USER " + (c.user.empty() ? startUp.ftpUser : c.user)),
              commands.end());
    EXPECT_NE(
        std::find(commands.begin(), commands.end(), "PASS " + (c.password.empty() ? startUp.ftpPassword : c.password)),
        commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "TYPE I"), commands.end()) << "binary, byte for byte";
    std::filesystem::remove(dir.file("a.mp3"));
  }
}

}  // namespace
}  // namespace sfx
