// The page fetch against a TLS server on 127.0.0.1. Built where the tests'
// server library has TLS (not the Windows build, whose copy has none).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/http_get.h"
#include "tests/support/loopback_server.h"
#include "tests/support/self_signed_certificate.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using test::LoopbackServer;

// A certificate for 127.0.0.1 that no authority signed, made fresh per run.
class SelfSignedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeTempFolder("sfx-tls-");
    ASSERT_FALSE(dir_.empty());
    files_ = test::makeSelfSignedCertificate(dir_);
    ASSERT_TRUE(files_) << "openssl could not make a certificate";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::optional<test::CertificateFiles> files_;
};

TEST_F(SelfSignedServer, IsNotTrusted) {
  LoopbackServer server(test::tlsServer(*files_));
  server.http().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret page", "text/html");
  });
  server.start();

  const FetchResult result = httpGet(server.url("/", "https"));
  EXPECT_EQ(result.error, FetchError::Tls) << result.detail;
  EXPECT_TRUE(result.body.empty());
}

}  // namespace
}  // namespace sfx
