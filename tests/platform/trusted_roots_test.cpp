// The roots TLS trusts when the environment names a file of extra ones: the
// system's own stay, every one of them, beside the file's; without a file
// libcurl's default holds untouched.
#include "platform/trusted_roots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

std::size_t certificatesIn(const std::string& pem) {
  std::size_t count = 0;
  for (std::size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++count;
  }
  return count;
}

TEST(TrustedRoots, TheSystemsRootsStayBesideTheFilesOwn) {
  const std::string folder = test::makeTempFolder("roots-test-");
  const std::string file = folder + "/company.pem";
  const std::string company = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  std::ofstream(file, std::ios::binary) << company;
  test::ScopedEnvironment environment;
  environment.set("CURL_CA_BUNDLE", std::nullopt);
  environment.set("SSL_CERT_FILE", std::nullopt);
  EXPECT_TRUE(trustedRoots().pem.empty()) << "no file named: libcurl's default is left alone";

  environment.set("SSL_CERT_FILE", file);
  const TrustedRoots roots = trustedRoots();
  EXPECT_EQ(roots.error, TrustError::Ok);
  EXPECT_EQ(roots.variable, "SSL_CERT_FILE");
  const std::string system = systemRootsPem();
  EXPECT_GT(certificatesIn(system), 0u) << "the system's store (ca-certificates) holds no root";
  EXPECT_EQ(certificatesIn(roots.pem), certificatesIn(system) + 1);
  EXPECT_NE(roots.pem.find(system), std::string::npos);
  EXPECT_NE(roots.pem.find(company), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sfx
