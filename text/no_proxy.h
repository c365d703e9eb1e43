// Whether a host is reached without the proxy, by a no_proxy list as curl
// and most tools read it: names and addresses separated by commas (or
// spaces); "*" alone for every host; a name also covers its subdomains (a
// leading dot changes nothing); an IPv4 address with "/bits" covers its
// network. The program decides this itself, so that the request it sends
// (the whole URL to a proxy, the path to a server) fits where it goes.
#pragma once

#include <string_view>

namespace sfx {

// `host` as hostOfUrl gives it (lower case, an IPv6 address in brackets).
[[nodiscard]] bool bypassesProxy(std::string_view host, std::string_view noProxy);

}  // namespace sfx
