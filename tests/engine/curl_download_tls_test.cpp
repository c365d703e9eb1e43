// The engine against a TLS server on 127.0.0.1. Built where the tests'
// server library has TLS (not the Windows build, whose copy has none).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/curl_download.h"
#include "engine/http_get.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/self_signed_certificate.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using test::bytesOf;
using test::Engine;
using test::readFile;
using test::TempDir;

// Runs the same download twice against one self-signed server. The first run uses the engine as
// the fixture set it up, and it must refuse the certificate. The second uses a fresh engine built
// from that certificate, and it must save the whole body.
TEST_F(Engine, HttpsChecksCertificatesAgainstTheStoreItIsGiven) {
  TempDir keys;
  const std::optional<test::CertificateFiles> made = test::makeSelfSignedCertificate(keys.path());
  // Without the key and certificate that openssl makes, nothing below can run, so the test stops
  // here.
  ASSERT_TRUE(made) << "openssl could not make a test certificate";
  const std::string& cert = made->certificate;
  const std::string data = bytesOf(200000);
  test::LoopbackServer server(test::tlsServer(*made));
  ASSERT_TRUE(server.http().is_valid());
  server.http().Get("/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(data, "application/octet-stream");
  });
  server.start();

  // The call itself succeeds; the refusal shows only in the recorder, whose first error must
  // mention the certificate.
  ASSERT_TRUE(download(server.url("/a.mp3", "https"), "a.mp3"));
  expectFailedCleanly();
  EXPECT_NE(recorder().errors().at(0).find("certificate"), std::string::npos) << recorder().errors().at(0);

  // The upper-case scheme in the next request checks that "HTTPS" is accepted as well as "https".
  engine = std::make_unique<CurlDownload>(test::singleAttempt(cert));
  ASSERT_TRUE(download(server.url("/a.mp3", "HTTPS"), "a.mp3"));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
  EXPECT_TRUE(readFile(dir.file("a.mp3")) == data);
  // The engine is destroyed before the server and the certificate folder, which go at the end of
  // this scope.
  engine.reset();
}

// A company's own authority, named by CURL_CA_BUNDLE or SSL_CERT_FILE as the
// curl tool reads them: a server it signed is trusted, with the files and the
// pages alike; one another unknown authority signed is refused all the same;
// a file that cannot be used fails the transfer with its reason and is
// never taken as leave to skip the check.
TEST_F(Engine, AnAuthorityTheEnvironmentNamesIsTrustedBesideTheSystemsOwn) {
  TempDir keys;
  const std::optional<test::CertificateFiles> company = test::makeCertificateAuthority(keys.path(), "company");
  const std::optional<test::CertificateFiles> stranger = test::makeCertificateAuthority(keys.path(), "stranger");
  ASSERT_TRUE(company && stranger) << "openssl could not make the authorities";
  // One server is signed by the company's authority and one by a stranger's, so the cases can tell
  // trust in one authority apart from trust in any authority.
  const std::optional<test::CertificateFiles> inside = test::makeSignedCertificate(keys.path(), "inside", *company);
  const std::optional<test::CertificateFiles> outside = test::makeSignedCertificate(keys.path(), "outside", *stranger);
  ASSERT_TRUE(inside && outside) << "openssl could not make the certificates";
  // The file exists but holds no certificate; it feeds the last case.
  std::ofstream(keys.file("empty.pem")) << "no certificate here\n";
  const std::string data = bytesOf(50000);
  test::LoopbackServer insideServer(test::tlsServer(*inside));
  test::LoopbackServer outsideServer(test::tlsServer(*outside));
  // Both servers send the same body, so a saved file is compared with one value whichever server
  // it came from.
  for (test::LoopbackServer* server : {&insideServer, &outsideServer}) {
    server->http().Get("/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(data, "application/octet-stream");
    });
    server->start();
  }

  // Untrusted means the TLS check refused the server. FileUnusable means the named file itself
  // could not be used, reported as a TrustFile reason.
  enum class Outcome { Saved, Untrusted, FileUnusable };
  struct Case {
    const char* name;
    std::optional<std::string> curlCaBundle, sslCertFile;
    test::LoopbackServer* server;
    Outcome expected;
  };
  // The case "CURL_CA_BUNDLE comes before SSL_CERT_FILE" names the stranger in CURL_CA_BUNDLE and
  // the company in SSL_CERT_FILE. The company's server must still be refused, so only the first
  // variable counts when both are set.
  const Case cases[] = {
      {"no variable: the company's server is unknown", std::nullopt, std::nullopt, &insideServer, Outcome::Untrusted},
      {"SSL_CERT_FILE names the company", std::nullopt, company->certificate, &insideServer, Outcome::Saved},
      {"CURL_CA_BUNDLE names the company", company->certificate, std::nullopt, &insideServer, Outcome::Saved},
      {"the company's file does not vouch for a stranger", std::nullopt, company->certificate, &outsideServer,
       Outcome::Untrusted},
      {"CURL_CA_BUNDLE comes before SSL_CERT_FILE", stranger->certificate, company->certificate, &insideServer,
       Outcome::Untrusted},
      {"a file that is not there", std::nullopt, keys.file("missing.pem"), &insideServer, Outcome::FileUnusable},
      {"a folder", keys.path(), std::nullopt, &insideServer, Outcome::FileUnusable},
      {"a file without a certificate", std::nullopt, keys.file("empty.pem"), &insideServer, Outcome::FileUnusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set or cleared on every pass, by an environment object whose scope ends
    // with the case.
    test::ScopedEnvironment environment;
    environment.set("CURL_CA_BUNDLE", c.curlCaBundle);
    environment.set("SSL_CERT_FILE", c.sslCertFile);
    engine = std::make_unique<CurlDownload>(test::singleAttempt());  // reads the roots afresh
    const std::string url = c.server->url("/a.mp3", "https");
    ASSERT_TRUE(download(url, "a.mp3"));
    // Pages are fetched from the same URL, so files and pages are held to the same roots.
    const FetchResult page = httpGet(url);
    if (c.expected == Outcome::Saved) {
      EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
      EXPECT_TRUE(readFile(dir.file("a.mp3")) == data);
      EXPECT_EQ(page.error, FetchError::Ok) << page.detail;
      EXPECT_TRUE(page.body == data);
      // Removing the file stops a later Saved case from passing on bytes an earlier case wrote.
      std::filesystem::remove(dir.file("a.mp3"));
      continue;
    }
    expectFailedCleanly();
    const std::vector<FailureReason> reasons = recorder().failureReasons();
    // Exactly one reason is expected, so a trust failure reported twice or with a second cause
    // fails the test.
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(page.error, FetchError::Tls) << page.detail;
    EXPECT_TRUE(page.body.empty());
    if (c.expected == Outcome::Untrusted) {
      EXPECT_EQ(reasons[0].code, ReasonCode::Tls) << reasons[0].detail;
      continue;
    }
    EXPECT_EQ(reasons[0].code, ReasonCode::TrustFile);
    // When both variables are set, CURL_CA_BUNDLE is the one named. For the "a folder" case this
    // gives "CURL_CA_BUNDLE=" followed by the keys folder.
    const std::string named =
        (c.curlCaBundle ? "CURL_CA_BUNDLE=" + *c.curlCaBundle : "SSL_CERT_FILE=" + *c.sslCertFile);
    EXPECT_NE(reasons[0].detail.find(named), std::string::npos) << reasons[0].detail;
    EXPECT_NE(page.detail.find(named), std::string::npos) << page.detail;
  }
  // Destroyed here, before both servers and the keys folder leave scope.
  engine.reset();
}

}  // namespace
}  // namespace sfx
