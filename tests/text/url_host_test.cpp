#include "text/url_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sfx {
namespace {

struct Case {
  std::string name;
  std::string url;
  std::string host;
};

TEST(UrlHostTest, Table) {
  const std::vector<Case> cases = {
      {"plain link", "http://www.site.com/a/b.html", "www.site.com"},
      {"upper case folded", "HTTPS://WWW.Site.COM/x", "www.site.com"},
      {"port dropped", "http://site.com:8080/list_1.html", "site.com"},
      {"user and password dropped", "http://user:secret@site.com/x", "site.com"},
      {"protocol-relative", "//cdn.site.com/a.mp3", "cdn.site.com"},
      {"bare host with a path", "site.com/a.mp3", "site.com"},
      {"bare host with a port", "site.com:81/a", "site.com"},
      {"query right after the host", "http://site.com?page=2", "site.com"},
      {"fragment right after the host", "http://site.com#top", "site.com"},
      {"IPv6 literal keeps its brackets", "http://[::1]:8080/x", "[::1]"},
      {"loopback address", "http://127.0.0.1:5000/p", "127.0.0.1"},
      {"backslash ends the host", "http://site.com\\evil.com/x", "site.com"},
      {"scheme without a host", "javascript:alert(1)", ""},
      {"mail link", "mailto:a@b.com", ""},
      {"empty", "", ""},
      {"nothing after the scheme", "http://", ""},
      {"Chinese host kept byte for byte", "http://\xD2\xF4\xD0\xA7.cn/a", "\xD2\xF4\xD0\xA7.cn"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostOfUrl(c.url), c.host) << c.name;
}

}  // namespace
}  // namespace sfx
