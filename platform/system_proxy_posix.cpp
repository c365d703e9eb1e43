#include <cstdlib>

#include "platform/system_proxy.h"
#include "text/ascii.h"

namespace sfx {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The first of the names that is set.
std::string firstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (std::string value = environment(name); !value.empty()) return value;
  }
  return {};
}

}  // namespace

// As curl reads them: http_proxy only in lower case (HTTP_PROXY may be set
// by a web server for a CGI program from a request's header), the others in
// either case; all_proxy for any scheme without its own.
SystemProxy systemProxyFor(std::string_view url) {
  SystemProxy out;
  if (startsWithNoCase(url, "https:")) {
    out.proxy = firstSet({"https_proxy", "HTTPS_PROXY"});
  } else if (startsWithNoCase(url, "http:")) {
    out.proxy = firstSet({"http_proxy"});
  } else if (startsWithNoCase(url, "ftp:")) {
    out.proxy = firstSet({"ftp_proxy", "FTP_PROXY"});
  }
  if (out.proxy.empty()) out.proxy = firstSet({"all_proxy", "ALL_PROXY"});
  out.noProxy = firstSet({"no_proxy", "NO_PROXY"});
  return out;
}

}  // namespace sfx
