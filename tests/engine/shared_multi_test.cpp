// The transfers to an https origin share its handle: against Debian's nginx
// (started here, TLS signed by an authority of the test's own), files of
// many download objects go over HTTP/2 on one connection, more at
// once than 同时下载 once the server has answered so, which still bounds the
// connections; a server without HTTP/2 gets one transfer per connection,
// as before. nginx's access log tells the connection and protocol of each
// request. Linux only: the server is a process the test starts.
#include "engine/shared_multi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/curl_engine.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/self_signed_certificate.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using test::NginxRequest;
using test::NginxServer;
using test::Recorder;
using test::TempDir;

// More than one connection carries at once, so that a second may be opened.
constexpr int kFiles = 3 * kStreamsPerConnection / 2;

class SharedOrigin : public ::testing::Test {
 protected:
  void SetUp() override {
    authority = test::makeCertificateAuthority(keys.path(), "site");
    ASSERT_TRUE(authority) << "openssl could not make the authority";
    certificate = test::makeSignedCertificate(keys.path(), "server", *authority);
    ASSERT_TRUE(certificate) << "openssl could not make the certificate";
    for (int i = 0; i < kFiles; ++i) {
      contents.push_back(test::bytesOf(30000 + i * 101, static_cast<unsigned>(i)));
      std::ofstream(site.file("f" + std::to_string(i) + ".mp3"), std::ios::binary) << contents.back();
    }
    std::ofstream(site.file("page.html")) << "<html>page</html>";
  }
  ~SharedOrigin() override { downloads.clear(); }

  void startServer(bool http2) {
    server = std::make_unique<NginxServer>(conf.path(), site.path(), *certificate, http2);
    ASSERT_TRUE(server->start()) << "nginx did not start (is Debian's nginx installed?)";
  }

  // Every file at once, each on a download object of its own, at `connections` (同时下载).
  void downloadAll(int connections) {
    engine->setHostConnectionLimit(connections);
    for (int i = 0; i < kFiles; ++i) {
      Recorder& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
      downloads.push_back(engine->makeDownload());
      const std::string name = "f" + std::to_string(i) + ".mp3";
      ASSERT_EQ(downloads.back()->addTask(recorder.param(server->url("/" + name), programText(dir.file(name)))),
                AddTaskResult::Accepted);
    }
    for (int i = 0; i < kFiles; ++i) {
      Recorder& recorder = *recorders[static_cast<std::size_t>(i)];
      ASSERT_TRUE(recorder.waitEnded()) << "file " << i;
      EXPECT_EQ(recorder.outcome(), TransferOutcome::Completed)
          << "file " << i << ": " << (recorder.errors().empty() ? "" : recorder.errors().front());
      EXPECT_TRUE(test::readFile(dir.file("f" + std::to_string(i) + ".mp3")) == contents[static_cast<std::size_t>(i)])
          << "file " << i;
      for (const std::string& violation : recorder.violations()) ADD_FAILURE() << "file " << i << ": " << violation;
    }
  }

  [[nodiscard]] std::vector<std::string> protocols() const {
    std::vector<std::string> out;
    for (const NginxRequest& request : server->requests()) out.push_back(request.protocol);
    return out;
  }

  TempDir keys, site, conf, dir;
  std::optional<test::CertificateFiles> authority, certificate;
  std::vector<std::string> contents;
  std::unique_ptr<NginxServer> server;
  std::unique_ptr<CurlEngine> engine;
  std::vector<std::unique_ptr<Recorder>> recorders;  // outlive the downloads, which call them
  std::vector<std::unique_ptr<Download>> downloads;
};

EngineOptions trusting(const test::CertificateFiles& authority) {
  EngineOptions options;
  options.caBundleFile = authority.certificate;
  return options;
}

TEST_F(SharedOrigin, OverHttp2TheFilesShareOneConnectionManyAtOnce) {
  startServer(true);
  engine = std::make_unique<CurlEngine>(trusting(*authority));
  const std::string url = server->url("/f0.mp3");
  EXPECT_EQ(engine->transfersAtOnce(url, 1), 1) << "before an answer the origin counts as HTTP/1.1";

  downloadAll(1);
  EXPECT_EQ(engine->transfersAtOnce(url, 1), kStreamsPerConnection) << "the answers came over HTTP/2";
  EXPECT_EQ(engine->transfersAtOnce(url, 3), 3 * kStreamsPerConnection);
  EXPECT_EQ(engine->transfersAtOnce("https://127.0.0.1:1/f0.mp3", 1), 1) << "another origin is not one of them";

  EXPECT_EQ(server->requests().size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(protocols(), std::vector<std::string>(kFiles, "HTTP/2.0"));
  EXPECT_EQ(server->connections().size(), 1u) << "同时下载 1: one connection carried every file";
}

// A large file's ranges are streams of the origin's one connection, not
// connections of their own: with 同时下载 1 they still run at once.
TEST_F(SharedOrigin, OverHttp2ALargeFilesRangesAreStreamsOfOneConnection) {
  constexpr int kRanges = 4;
  const std::string large = test::bytesOf(1 << 20, 7);
  std::ofstream(site.file("large.zip"), std::ios::binary) << large;
  startServer(true);
  engine = std::make_unique<CurlEngine>(trusting(*authority));
  engine->setHostConnectionLimit(1);
  Recorder recorder;
  std::unique_ptr<Download> download = engine->makeDownload();
  TaskParam param = recorder.param(server->url("/large.zip"), programText(dir.file("large.zip")));
  param.connectionCount = kRanges;
  param.splitThreshold = 256 * 1024;
  ASSERT_EQ(download->addTask(param), AddTaskResult::Accepted);
  ASSERT_TRUE(recorder.waitEnded());
  EXPECT_EQ(recorder.outcome(), TransferOutcome::Completed);
  EXPECT_TRUE(test::readFile(dir.file("large.zip")) == large);
  int ranges = 0;
  for (const NginxRequest& request : server->requests()) ranges += request.status == 206 ? 1 : 0;
  EXPECT_EQ(ranges, kRanges);
  EXPECT_EQ(protocols(), std::vector<std::string>(kRanges + 1, "HTTP/2.0"));
  EXPECT_EQ(server->connections().size(), 1u);
}

TEST_F(SharedOrigin, TheConnectionsStayWithin同时下载) {
  startServer(true);
  engine = std::make_unique<CurlEngine>(trusting(*authority));
  downloadAll(2);
  EXPECT_EQ(protocols(), std::vector<std::string>(kFiles, "HTTP/2.0"));
  EXPECT_LE(server->connections().size(), 2u);
}

TEST_F(SharedOrigin, AServerWithoutHttp2GetsOneTransferPerConnectionAsBefore) {
  startServer(false);
  engine = std::make_unique<CurlEngine>(trusting(*authority));
  downloadAll(3);
  EXPECT_EQ(protocols(), std::vector<std::string>(kFiles, "HTTP/1.1"));
  EXPECT_EQ(engine->transfersAtOnce(server->url("/f0.mp3"), 3), 3);
  EXPECT_LE(server->connections().size(), 3u);
  EXPECT_GE(server->connections().size(), 1u);
}

}  // namespace
}  // namespace sfx
