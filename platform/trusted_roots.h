// The authorities a TLS server's certificate may chain to: the system's own,
// and the extra roots of a file the environment names as the curl tool reads
// it, CURL_CA_BUNDLE first, else SSL_CERT_FILE (a company's own authority,
// or a test's). The system's stay trusted beside the file's, and nothing is
// ever relaxed: a file that cannot be used fails the TLS transfers with
// its reason. The system's roots are read in the file of each system
// (trusted_roots_posix.cpp, trusted_roots_windows.cpp).
#pragma once

#include <string>

namespace sfx {

enum class TrustError {
  Ok = 0,
  Unreadable,     // the file named is missing, a folder, or could not be read
  NoCertificate,  // it holds no PEM certificate
};

[[nodiscard]] const char* toString(TrustError error);

struct TrustedRoots {
  TrustError error = TrustError::Ok;
  std::string variable;  // the variable that named the file; empty: none did
  std::string file;      // the file it named (UTF-8)
  std::string detail;    // the system's words when it could not be read
  // The system's roots and the file's, PEM, as libcurl takes them in
  // memory; empty when no file is named: libcurl's own default holds.
  std::string pem;
};

// Reads the environment and the files now.
[[nodiscard]] TrustedRoots trustedRoots();

// What is wrong with roots that have an error, for people: the variable,
// its file and why ("SSL_CERT_FILE=/x/ca.pem: No such file or directory").
[[nodiscard]] std::string trustFailureDetail(const TrustedRoots& roots);

// The system's roots as PEM certificates, one after another; empty when the
// system keeps them where libcurl finds them anyway. One file per system.
[[nodiscard]] std::string systemRootsPem();

// An environment variable's value (UTF-8); empty when it is unset. One file per system.
[[nodiscard]] std::string environmentText(const char* name);

}  // namespace sfx
