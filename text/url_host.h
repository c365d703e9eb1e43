// The host a link names, as the program keys a site's profile by it: the
// part between "//" and the port or path, in lower case, without a user.
// A link may be written as a page of the site gives it: "http://Host:81/a",
// "//host/a" or "host/a" (which the harvest fetches with "http:" in front).
#pragma once

#include <string>
#include <string_view>

namespace sfx {

// Empty when the link names no host. ASCII letters are folded; other bytes
// (a name of Chinese characters) are kept as they are.
[[nodiscard]] std::string hostOfUrl(std::string_view url);

}  // namespace sfx
