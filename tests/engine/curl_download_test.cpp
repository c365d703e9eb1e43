/*
 * Tests CurlDownload against in-process HTTP servers, raw-socket servers and a small FTP server.
 * The cases cover whole files with and without an announced length, targets that fail before any
 * request, and progress and refusals while a task runs. They also cover picking a free name when
 * the target exists, stopping by destruction, connection reuse, request headers and proxies, and
 * FTP logins. Each case starts a task, then checks the Recorder's kCodeBegun and kCodeEnded events
 * and error texts, and the save folder as seen through dir. Cases in one test run in turn on the
 * same folder, so each removes its file before the next checks dir.entries().
 */
#include "engine/curl_download.h"

#include <gtest/gtest.h>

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
#include "tests/engine/engine_fixture.h"
#include "tests/support/hostile_servers.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::Clock;
using test::closedPort;
using test::Engine;
using test::kWait;
using test::RawServer;
using test::readFile;
using test::Recorder;
using test::TempDir;
using test::waitUntil;
using test::writeFile;

// ---------------------------------------------------------------------------
// Completed transfers

TEST_F(Engine, CompletedFilesAreIdenticalAndCarryTheirLength) {
  // The odd lengths keep the file from filling the 65536-byte pieces below. For example, 3 * 1024
  // * 1024 + 123 = 3145851 bytes is 48 whole pieces plus 123 bytes.
  const std::string fixed = bytesOf(3 * 1024 * 1024 + 123, 1);
  const std::string chunked = bytesOf(3 * 1024 * 1024 + 77, 2);
  test::LoopbackServer server;
  server.http().Get("/fixed.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(fixed, "application/octet-stream");
  });
  server.http().Get("/chunked.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
      // Each call sends at most 65536 bytes from offset. For the 3145805-byte body that is 48 full
      // pieces and a last one of 77 bytes; the call after that sees a piece of 0 and ends the
      // stream.
      const std::size_t piece = std::min<std::size_t>(65536, chunked.size() - offset);
      if (piece == 0) {
        sink.done();
        return true;
      }
      return sink.write(chunked.data() + offset, piece);
    });
  });
  // A zero-length body: kCodeBegun must announce 0, and an empty file must still be created.
  server.http().Get("/empty.wav", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/octet-stream");
  });
  // Traced from /hop/3: a 301 to /hop/2, a 302 to /hop/1, a 301 to /hop/0, then a 302 to
  // /chunked.mp3. Each redirect carries its own body, and none of it may reach the saved file.
  server.http().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    const int left = std::stoi(req.matches[1]);
    res.set_redirect(left > 0 ? "/hop/" + std::to_string(left - 1) : "/chunked.mp3", left % 2 ? 301 : 302);
    res.set_content("a redirect's own body, with its own length", "text/plain");
  });
  server.start();

  struct Case {
    const char* name;
    std::string url;
    std::string targetName;  // UTF-8
    // Points at the bytes the file must hold; announced is the value1 expected on kCodeBegun, with
    // -1 meaning no length was given.
    const std::string* body;
    std::int64_t announced;
  };
  // The expected body of the empty-file case; it is declared before cases because cases keep its
  // address.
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
  // The umask can only be read by setting it, so it is set to 0 and restored at once. The expected
  // mode is then 0666 & ~mask, for example 0644 under a umask of 022.
  const mode_t mask = umask(0);
  umask(mask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(download(c.url, c.targetName));
    const Recorder& r = recorder();
    EXPECT_EQ(r.outcome(), TransferOutcome::Completed);
    ASSERT_TRUE(r.event(kCodeBegun));
    EXPECT_EQ(r.event(kCodeBegun)->value1, c.announced);
    EXPECT_EQ(r.event(kCodeEnded)->value1, std::int64_t(c.body->size()));
    EXPECT_EQ(r.errors(), std::vector<std::string>{});
    // EXPECT_EQ would print both multi-megabyte strings on a mismatch; comparing with == prints
    // only the message.
    EXPECT_TRUE(readFile(dir.file(c.targetName)) == *c.body) << "the file's bytes differ";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{c.targetName}) << "only the file, no temporary file";
    const auto permissions = std::filesystem::status(pathFromUtf8(dir.file(c.targetName))).permissions();
    EXPECT_EQ(static_cast<unsigned>(permissions) & 0777, 0666u & ~mask) << "the mode of any new file";
    // The file is removed so the next case's entries() check sees only its own file. pathFromUtf8
    // is needed because the Chinese name is UTF-8 text.
    std::filesystem::remove(pathFromUtf8(dir.file(c.targetName)));
  }
  engine.reset();  // closes its kept connections, so the servers stop at once
}

// ---------------------------------------------------------------------------
// Failures: Failed in kCodeEnded, the reason first, no file left

TEST_F(Engine, TargetThatCannotBeCreatedFailsBeforeAnyRequest) {
  // Atomic because the server's handler threads increment it while the test thread reads it.
  std::atomic<int> requests{0};
  test::LoopbackServer server;
  server.http().Get("/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("data", "application/octet-stream");
  });
  server.start();
  // plain-file is a regular file that the first case uses as if it were a folder. locked is an
  // empty folder that must stay empty in every case.
  writeFile(dir.file("plain-file"), "x");
  const std::string locked = dir.file("locked");
  std::filesystem::create_directory(locked);

  // The folder named, then the system's own reason (worded by each system).
  struct Case {
    const char* name;
    std::string targetName;
    std::string reasonPart;
  };
  const Case cases[] = {
      {"folder is a regular file", "plain-file/a.mp3", "cannot create a file in " + dir.file("plain-file/") + ": "},
      {"folder missing", "missing/a.mp3", "cannot create a file in " + dir.file("missing/") + ": "},
      {"no file name", "locked/", "no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(download(server.url("/a.mp3"), c.targetName));
    EXPECT_EQ(recorder().outcome(), TransferOutcome::Failed);
    EXPECT_FALSE(recorder().event(kCodeBegun));
    ASSERT_EQ(recorder().errors().size(), 1u);
    const std::string reason = recorder().errors()[0];
    const std::size_t at = reason.find(c.reasonPart);
    ASSERT_NE(at, std::string::npos) << reason;
    // The reason must be longer than the part plus its position, so that the system's own message
    // follows the part.
    EXPECT_GT(reason.size(), at + c.reasonPart.size()) << "a reason follows: " << reason;
    EXPECT_TRUE(std::filesystem::is_empty(locked));
  }
  // The adjust function replaces localFile, so "unused" never matters. The appended byte makes the
  // path fail the GB18030 check named in the expected reason.
  ASSERT_TRUE(download(server.url("/a.mp3"), "unused", [&](TaskParam& p) { p.localFile = target("") + "\x81"; }));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Failed) << "a target that is not valid GB18030";
  EXPECT_EQ(recorder().errors(),
            std::vector<std::string>{"bad text in the task: the target path is not valid GB18030"});
  // The count covers all four tasks above, and none of them may have reached the server.
  EXPECT_EQ(requests.load(), 0) << "no request for a file that has nowhere to go";
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"locked", "plain-file"}));
  engine.reset();  // closes its kept connections, so the server stops at once
}

// ---------------------------------------------------------------------------
// A running task: progress, the temporary file, refusals while busy

// Headers announcing `length` bytes, then `sent` of them, then silence
// until the server is released.
RawServer::Responder partialBody(std::size_t length, std::size_t sent) {
  // length and sent are captured by value because the returned responder outlives this call. After
  // the partial body the connection is held open until release() is called or kWait passes.
  return [=](RawServer& server, test::Socket fd, const std::string&) {
    test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + bytesOf(sent));
    server.holdUntilStopped(kWait);
  };
}

TEST_F(Engine, RunningTaskShowsProgressOnAFullLengthFileAndRefusesOthers) {
  constexpr std::size_t kLength = 100000;
  constexpr std::size_t kSent = 4000;
  RawServer server(partialBody(kLength, kSent));
  Recorder& r = nextRecorder();
  AddTaskResult duringEnd = AddTaskResult::Accepted;
  // Runs inside the kCodeEnded callback. It starts as Accepted, so if the callback never ran, the
  // check after the task ends fails.
  r.duringEnd = [&] { duringEnd = engine->addTask(r.param(server.url("/b.mp3"), target("b.mp3"))); };
  ASSERT_EQ(engine->addTask(r.param(server.url("/a.mp3"), target("a.mp3"))), AddTaskResult::Accepted);

  ASSERT_TRUE(r.waitBegun());
  EXPECT_EQ(r.event(kCodeBegun)->value1, std::int64_t(kLength));
  ASSERT_TRUE(waitUntil([&] { return engine->doneLength() == std::int64_t(kSent); }));
  // localFilePath() is GB18030 text; it is converted to UTF-8 before std::filesystem uses it.
  const std::string path = gb18030ToUtf8(engine->localFilePath()).text;
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir.path()));
  EXPECT_EQ(std::filesystem::path(path).filename().string().front(), '.') << path;
  // The temporary file already has the announced 100000 bytes, although only 4000 have arrived.
  EXPECT_EQ(fileSize(path), std::int64_t(kLength)) << "full length before the data";
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.mp3"))) << "nothing under the target's name yet";
  // takeSpeed() gives the bytes received since its last call and starts the count again. The first
  // call returns 4000; the second returns 0 because the server sends nothing while it holds.
  EXPECT_EQ(engine->takeSpeed(), std::int64_t(kSent));
  EXPECT_EQ(engine->takeSpeed(), 0);
  EXPECT_EQ(engine->addTask(r.param(server.url("/b.mp3"), target("b.mp3"))), AddTaskResult::Busy);
  // The Busy check comes before any URL check: an empty URL, which an idle object refuses as
  // UnusableUrl, is refused here as Busy.
  EXPECT_EQ(engine->addTask(r.param("", target("b.mp3"))), AddTaskResult::Busy);

  // 4000 of the announced 100000 bytes arrived, so the task fails with value1 4000 and its
  // temporary file is removed.
  server.release();  // the connection closes: the body is cut short
  ASSERT_TRUE(r.waitEnded());
  EXPECT_EQ(duringEnd, AddTaskResult::Busy) << "the object holds the task until kCodeEnded has returned";
  EXPECT_EQ(r.outcome(), TransferOutcome::Failed);
  EXPECT_EQ(r.event(kCodeEnded)->value1, std::int64_t(kSent));
  EXPECT_FALSE(std::filesystem::exists(path));
  // Once kCodeEnded has returned the object is empty and takes the next task.
  ASSERT_TRUE(waitUntil([&] { return engine->doneLength() == 0 && engine->localFilePath().empty(); }));
  Recorder& next = nextRecorder();
  // The URL points at a closed port. The task only needs to be accepted and to end; its outcome is
  // not checked.
  EXPECT_EQ(offer(next.param("http://127.0.0.1:" + std::to_string(closedPort()) + "/c.mp3", target("c.mp3"))),
            AddTaskResult::Accepted);
  EXPECT_TRUE(next.waitEnded());
}

TEST_F(Engine, UnusableUrlsAreRefusedWithNothingStarted) {
  struct Case {
    const char* name;
    std::string url;
  };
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
    // A refusal happens within addTask: afterwards there is no path, no progress and no speed to
    // report.
    EXPECT_EQ(engine->addTask(nextRecorder().param(c.url, target("a.mp3"))), AddTaskResult::UnusableUrl);
    EXPECT_EQ(engine->localFilePath(), "");
    EXPECT_EQ(engine->doneLength(), 0);
    EXPECT_EQ(engine->takeSpeed(), 0);
  }
  engine.reset();  // would wait for any thread that had started
  // After destruction, not one recorder may have received an event, which shows that no refused
  // task started.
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
  // 84 three-byte characters give 252 bytes, so with ".mp" the name is 255 bytes. Adding "(1)"
  // would make 258, so the expected stem is cut to 249 bytes (83 whole characters), and 249 + 3 +
  // 3 = 255.
  for (int i = 0; i < 84; ++i) chinese += "声";  // 252 bytes in UTF-8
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
    // The target exists first, holding "old". The loop runs expectedNames.size() - 1 = 2
    // downloads, which must land in the (1) and (2) names in turn.
    writeFile(dir.file(c.targetName), "old");
    for (std::size_t i = 1; i < c.expectedNames.size(); ++i) {
      ASSERT_TRUE(download(server.url("/new"), c.targetName));
      EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
      EXPECT_EQ(readFile(dir.file(c.expectedNames[i])), "new");
    }
    EXPECT_EQ(readFile(dir.file(c.targetName)), "old") << "never overwritten";
    std::vector<std::string> expected = c.expectedNames;
    // Sorted so that it can be compared with the folder listing that entries() returns.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    // Every name is cleared so that the next case starts from an empty folder.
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
    // An endless stream: one 16384-byte piece every 20 ms, until serving turns false or a write
    // fails.
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
      static const std::string piece = bytesOf(16384);
      std::this_thread::sleep_for(20ms);
      return serving.load() && sink.write(piece.data(), piece.size());
    });
  });
  server.start();
  RawServer noAnswer(test::neverAnswers());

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
    // A fresh object for each case, because the reset at the end of each case destroys the
    // previous one.
    engine = std::make_unique<CurlDownload>(test::singleAttempt());
    Recorder& r = nextRecorder();
    ASSERT_EQ(engine->addTask(r.param(c.url, target("a.mp3"))), AddTaskResult::Accepted);
    // The test waits for bytes on disk, or for an accepted connection, so that destruction lands
    // during the stage the case names.
    if (c.waitForData) {
      ASSERT_TRUE(waitUntil([&] { return engine->doneLength() > 0; }));
    } else {
      ASSERT_TRUE(waitUntil([&] { return noAnswer.connections() > 0; }));
    }
    const auto start = Clock::now();
    engine.reset();
    EXPECT_LT(Clock::now() - start, 1500ms);
    ASSERT_TRUE(r.event(kCodeEnded));
    EXPECT_EQ(r.outcome(), TransferOutcome::Stopped);
    EXPECT_EQ(r.event(kCodeBegun).has_value(), c.waitForData);
    // Even a stop reports exactly one reason before kCodeEnded.
    EXPECT_EQ(r.errors().size(), 1u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
  }
  // Lets the provider's next call return false, so the stream can end once the object is gone.
  serving = false;
}

// ---------------------------------------------------------------------------
// Connections and requests

TEST_F(Engine, SuccessiveTasksReuseTheConnection) {
  std::mutex mutex;
  // Each request records its client port under the mutex. One port across four requests means a
  // single TCP connection served them all.
  std::set<int> clientPorts;
  test::LoopbackServer server;
  server.http().Get(R"(/(\d+)\.mp3)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      const std::lock_guard lock(mutex);
      clientPorts.insert(req.remote_port);
    }
    res.set_content(bytesOf(1000), "application/octet-stream");
  });
  server.start();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(download(server.url("/" + std::to_string(i) + ".mp3"), std::to_string(i) + ".mp3"));
    EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
  }
  EXPECT_EQ(clientPorts.size(), 1u) << "one connection for all four files";
  engine.reset();
}

TEST_F(Engine, RequestsCarryOnlyWhatTheRecordAsksFor) {
  std::mutex mutex;
  std::vector<std::string> seen;  // "<server> <target> <referer>"
  // serverName is captured by value because the factory returns before any request arrives.
  // Through the proxy the request target is the full URL, which is why the proxy case expects
  // "proxy " + url.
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
  test::ScopedEnvironment environment;
  // Both variables point at a closed port. If the engine took either one, the plain cases would
  // fail to connect instead of reaching origin.
  environment.set("http_proxy", "http://127.0.0.1:" + std::to_string(closedPort()));
  environment.set("ALL_PROXY", "http://127.0.0.1:" + std::to_string(closedPort()));

  struct Case {
    const char* name;
    std::function<void(TaskParam&)> adjust;
    std::string expected;
  };
  const std::string url = origin.url("/a.mp3");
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
    // The lock is held while reading seen, because handler threads append to it.
    const std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.expected);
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
  // With ServerSpeaks, the server sends its greeting before the client says anything.
  explicit FtpServer(std::string file)
      : file_(std::move(file)),
        raw_([this](RawServer&, test::Socket fd, const std::string&) { serve(fd); }, RawServer::Opening::ServerSpeaks) {
  }

  std::string url(const std::string& path) const {
    std::string url = raw_.url(path);
    // Swaps whatever precedes the first ':' for "ftp", so the host, port and path stay those of
    // raw_.
    return "ftp" + url.substr(url.find(':'));
  }
  std::vector<std::string> commands() const {
    const std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  // Reads one byte at a time, drops carriage returns and stops at a newline or at 1024 characters.
  // Five seconds of silence or a failed read gives an empty line, and that ends the command loop
  // in serve().
  static std::string readLine(test::Socket fd) {
    std::string line;
    char c = 0;
    while (line.size() < 1024) {
      if (!test::readableWithin(fd, 5000) || test::receiveSome(fd, &c, 1) != 1) return {};
      if (c == '\n') break;
      if (c != '\r') line += c;
    }
    return line;
  }

  // Each EPSV opens a fresh listener with a backlog of 1 and reports its port in the 229 reply.
  // RETR works only after an EPSV; otherwise it gets 502.
  void serve(test::Socket fd) {
    test::sendAll(fd, "220 ready\r\n");
    test::Socket passive = test::kNoSocket;
    for (std::string line = readLine(fd); !line.empty(); line = readLine(fd)) {
      {
        const std::lock_guard lock(mutex_);
        commands_.push_back(line);
      }
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "USER") {
        test::sendAll(fd, "331 password please\r\n");
      } else if (verb == "PASS") {
        test::sendAll(fd, "230 logged in\r\n");
      } else if (verb == "PWD") {
        test::sendAll(fd, "257 \"/\"\r\n");
      } else if (verb == "CWD") {
        test::sendAll(fd, "250 here\r\n");
      } else if (verb == "EPSV") {
        int port = 0;
        passive = test::listenOnLoopback(port, 1);
        test::sendAll(fd, "229 passive (|||" + std::to_string(port) + "|)\r\n");
      } else if (verb == "TYPE") {
        test::sendAll(fd, "200 type set\r\n");
      } else if (verb == "SIZE") {
        test::sendAll(fd, "213 " + std::to_string(file_.size()) + "\r\n");
      } else if (verb == "RETR" && passive != test::kNoSocket) {
        test::sendAll(fd, "150 sending\r\n");
        const test::Socket data = test::acceptWithin(passive, 5000);
        if (data != test::kNoSocket) {
          // The file's end is marked by closing the data connection; 226 follows once the listener
          // is closed.
          test::sendAll(data, file_);
          test::closeSocket(data);
        }
        test::closeSocket(passive);
        passive = test::kNoSocket;
        test::sendAll(fd, "226 done\r\n");
      } else if (verb == "QUIT") {
        test::sendAll(fd, "221 bye\r\n");
        break;
      } else {
        test::sendAll(fd, "502 not here\r\n");
      }
    }
    // Closes a listener left by an EPSV that was not followed by RETR.
    test::closeSocket(passive);
  }

  const std::string file_;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  // Declared last so that it is built after, and destroyed before, the members its thread uses.
  RawServer raw_;  // last: its thread uses the members above
};

TEST_F(Engine, FtpFetchesWithTheLoginOfTheRecord) {
  struct Case {
    const char* name;
    std::string file;
    // Empty means the task leaves the field alone, so the TaskParam default is used.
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
    EXPECT_EQ(recorder().event(kCodeBegun)->value1, std::int64_t(c.file.size()));
    EXPECT_TRUE(readFile(dir.file("a.mp3")) == c.file);
    const std::vector<std::string> commands = server.commands();
    // A default TaskParam supplies the start-up login that the sent USER and PASS commands are
    // compared against.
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
