// Brings wincrypt.h's certificate store calls with it (no WIN32_LEAN_AND_MEAN here).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/trusted_roots.h"

namespace sfx {
namespace {

std::wstring wideOf(const char* utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (size <= 1) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), size);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

std::string utf8Of(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

}  // namespace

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
