/*
 * Builds the TLS roots from the first environment variable in the list that holds a non-empty
 * path. It checks that the path names a regular file, reads the file whole and requires a PEM
 * certificate header in it. It then puts the system's roots before the file's. On failure pem
 * stays empty and error is set, with detail where there are words to give, and trustFailureDetail
 * turns that into text for people.
 */
#include "platform/trusted_roots.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/file_system.h"

namespace sfx {
namespace {

// The curl tool's order: the first of these that is set names the file.
constexpr const char* kFileVariables[] = {"CURL_CA_BUNDLE", "SSL_CERT_FILE"};

constexpr std::string_view kPemCertificate = "-----BEGIN CERTIFICATE-----";

}  // namespace

const char* toString(TrustError error) {
  switch (error) {
    case TrustError::Ok:
      return "ok";
    case TrustError::Unreadable:
      return "the file of trusted roots cannot be read";
    case TrustError::NoCertificate:
      return "the file of trusted roots holds no PEM certificate";
  }
  return "unknown trust error";
}

TrustedRoots trustedRoots() {
  TrustedRoots out;
  for (const char* variable : kFileVariables) {
    out.file = environmentText(variable);
    // An empty value counts as unset. When every variable is empty, the result carries no error
    // and no pem.
    if (out.file.empty()) continue;
    out.variable = variable;
    break;
  }
  if (out.file.empty()) return out;
  const std::filesystem::path path = pathFromUtf8(out.file);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    out.error = TrustError::Unreadable;
    // A folder yields false without an error, hence "not a file". A missing path yields the
    // system's message.
    out.detail = error ? error.message() : "not a file";
    return out;
  }
  std::ifstream in(path, std::ios::binary);
  std::string extra((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    out.error = TrustError::Unreadable;
    out.detail = "could not be read";
    return out;
  }
  // Only the header text is sought, so one PEM block among other text passes.
  if (extra.find(kPemCertificate) == std::string::npos) {
    out.error = TrustError::NoCertificate;
    return out;
  }
  // The newline keeps the system's last END line apart from the file's first BEGIN line.
  out.pem = systemRootsPem() + "\n" + extra;
  return out;
}

std::string trustFailureDetail(const TrustedRoots& roots) {
  return roots.variable + "=" + roots.file + ": " + (roots.detail.empty() ? toString(roots.error) : roots.detail);
}

}  // namespace sfx
