// The queue controller with the real engine against a TLS server on
// 127.0.0.1. Built where the tests' server library has TLS (not the Windows
// build, whose copy has none).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "queue/queue_controller.h"
#include "tests/queue/queue_transfer_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/self_signed_certificate.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using test::bytesOf;
using test::Cells;
using test::files;
using test::LoopbackServer;
using test::makeTempFolder;
using test::P;
using test::QueueTransferTest;

TEST_F(QueueTransferTest, HttpsRowFromATrustedServer) {
  certFolder = makeTempFolder();
  const std::optional<test::CertificateFiles> made = test::makeSelfSignedCertificate(certFolder);
  ASSERT_TRUE(made) << "openssl could not make a certificate";
  const std::string body = bytesOf(40000, 7);
  servers.push_back(std::make_unique<LoopbackServer>(test::tlsServer(*made)));
  serve(*servers.back(), "/s.mp3", body);
  servers.back()->start();
  startEngine(made->certificate);
  addRow("secure", servers.back()->url("/s.mp3", "https"));

  controller->onDownloadClick();
  ASSERT_TRUE(runBatch());
  EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")})) << ui.rows[0].toolTip;
  EXPECT_EQ(savedFiles(), files({{"secure.mp3", body}}));
}

}  // namespace
}  // namespace sfx
