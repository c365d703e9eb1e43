// Brings wincrypt.h's certificate store calls with it (no WIN32_LEAN_AND_MEAN here).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/trusted_roots.h"
#include "platform/wide_text_windows.h"

namespace sfx {

// Schannel given roots in memory trusts those alone, so the system's store
// of trusted roots goes with them, each certificate as PEM.
std::string systemRootsPem() {
  std::string pem;
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return pem;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    DWORD size = 0;
    if (!CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                              nullptr, &size)) {
      continue;
    }
    std::string text(size, '\0');
    if (!CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                              text.data(), &size)) {
      continue;
    }
    text.resize(size);
    pem += text;
  }
  CertCloseStore(store, 0);
  return pem;
}

std::string environmentText(const char* name) {
  const wchar_t* value = _wgetenv(wideOf(name).c_str());
  return value != nullptr ? utf8Of(value) : "";
}

}  // namespace sfx
