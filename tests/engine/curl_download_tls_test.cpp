// The engine against a TLS server on 127.0.0.1. Built where the tests'
// server library has TLS (not the Windows build, whose copy has none).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/curl_download.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/self_signed_certificate.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using test::bytesOf;
using test::Engine;
using test::readFile;
using test::TempDir;

TEST_F(Engine, HttpsChecksCertificatesAgainstTheStoreItIsGiven) {
  TempDir keys;
  const std::optional<test::CertificateFiles> made = test::makeSelfSignedCertificate(keys.path());
  ASSERT_TRUE(made) << "openssl could not make a test certificate";
  const std::string& cert = made->certificate;
  const std::string data = bytesOf(200000);
  test::LoopbackServer server(test::tlsServer(*made));
  ASSERT_TRUE(server.http().is_valid());
  server.http().Get("/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(data, "application/octet-stream");
  });
  server.start();

  ASSERT_TRUE(download(server.url("/a.mp3", "https"), "a.mp3"));
  expectFailedCleanly();
  EXPECT_NE(recorder().errors().at(0).find("certificate"), std::string::npos) << recorder().errors().at(0);

  engine = std::make_unique<CurlDownload>(test::singleAttempt(cert));
  ASSERT_TRUE(download(server.url("/a.mp3", "HTTPS"), "a.mp3"));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
  EXPECT_TRUE(readFile(dir.file("a.mp3")) == data);
  engine.reset();
}

}  // namespace
}  // namespace sfx
