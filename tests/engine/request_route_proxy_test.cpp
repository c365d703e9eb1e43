// The page fetch and the downloads through real proxies started on
// 127.0.0.1 (Debian's tinyproxy for HTTP, microsocks for SOCKS5), each
// proving through its own log that the traffic went through it: a typed
// proxy, the system's (the environment's variables), none, and proxies that
// refuse or ask for a password. Left out of the Windows build: the proxies
// are Linux processes the test starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/curl_engine.h"
#include "engine/http_get.h"
#include "engine/request_route.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/guarded_site.h"
#include "tests/support/proxy_process.h"
#include "tests/support/scoped_environment.h"

namespace sfx {
namespace {

using test::GuardedSite;
using test::ProxyProcess;
using test::readFile;

const std::string kSound = std::string(32 * 1024, 'p') + "end";

class ProxyRouteTest : public test::Engine {
 protected:
  ProxyRouteTest() {
    site.page("/list_1.html", "<html>listing</html>");
    site.file("/files/a.mp3", kSound);
    // Proxy variables of the machine the tests run on must not decide these.
    for (const char* name :
         {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) {
      environment.set(name, std::nullopt);
    }
  }

  // The page's body; a failure's reason instead, for the test's message.
  std::string fetchPage(const ProxyRoute& route) {
    const FetchResult fetched = httpGet(site.url("/list_1.html"), {}, nullptr, RequestOptions{{}, route});
    return fetched.error == FetchError::Ok ? fetched.body : toString(fetched.error) + (": " + fetched.detail);
  }
  // Downloads the file as a harvested row would; true when it was saved whole.
  bool downloadFile(const std::string& name, const std::function<void(TaskParam&)>& route) {
    const bool ended = download(site.url("/files/a.mp3"), name, [&](TaskParam& p) {
      p.refererValue = site.url("/list_1.html");
      route(p);
    });
    return ended && recorder().outcome() == TransferOutcome::Completed && readFile(dir.file(name)) == kSound;
  }

  test::ScopedEnvironment environment;
  GuardedSite site;
};

ProxyRoute given(const std::string& url, const std::string& user = {}, const std::string& password = {}) {
  return ProxyRoute{ProxyRoute::Kind::Given, url, user, password};
}

TEST_F(ProxyRouteTest, PagesAndFilesGoThroughATypedHttpProxy) {
  ProxyProcess proxy = ProxyProcess::tinyproxy(dir.path());
  const std::string url = "http://127.0.0.1:" + std::to_string(proxy.port());
  EXPECT_EQ(fetchPage(given(url)), "<html>listing</html>");
  EXPECT_TRUE(downloadFile("a.mp3", [&](TaskParam& p) { p.proxyServer = url; }));
  EXPECT_TRUE(proxy.logShows("GET " + site.url("/list_1.html")));
  EXPECT_TRUE(proxy.logShows("GET " + site.url("/files/a.mp3"))) << proxy.log();
}

TEST_F(ProxyRouteTest, PagesAndFilesGoThroughATypedSocks5Proxy) {
  ProxyProcess proxy = ProxyProcess::microsocks(dir.path());
  const std::string url = "socks5h://127.0.0.1:" + std::to_string(proxy.port());
  EXPECT_EQ(fetchPage(given(url)), "<html>listing</html>");
  EXPECT_TRUE(downloadFile("a.mp3", [&](TaskParam& p) { p.proxyServer = url; }));
  const std::string connected = "connected to 127.0.0.1:" + std::to_string(site.port());
  ASSERT_TRUE(proxy.logShows(connected)) << proxy.log();
  const std::string log = proxy.log();
  EXPECT_NE(log.find(connected, log.find(connected) + 1), std::string::npos) << "page and file: " << log;
}

// The system's proxy is the environment's on Linux, its exceptions
// included; without a profile's word the program goes direct, whatever the
// environment says, as it always has.
TEST_F(ProxyRouteTest, TheSystemsProxyIsUsedOnlyWhenTheProfileSaysSo) {
  ProxyProcess proxy = ProxyProcess::tinyproxy(dir.path());
  environment.set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
  const ProxyRoute system{ProxyRoute::Kind::System, {}, {}, {}};

  EXPECT_EQ(fetchPage(ProxyRoute{}), "<html>listing</html>");
  EXPECT_TRUE(downloadFile("direct.mp3", [](TaskParam&) {}));
  EXPECT_EQ(proxy.log().find("GET http://"), std::string::npos) << "none: direct";

  EXPECT_EQ(fetchPage(system), "<html>listing</html>")
      << (std::this_thread::sleep_for(std::chrono::milliseconds(500)), proxy.log());
  EXPECT_TRUE(downloadFile("system.mp3", [](TaskParam& p) { p.systemProxy = true; }));
  EXPECT_TRUE(proxy.logShows("GET " + site.url("/list_1.html")));
  EXPECT_TRUE(proxy.logShows("GET " + site.url("/files/a.mp3")));

  const std::string before = proxy.log();
  environment.set("no_proxy", "127.0.0.1");
  EXPECT_EQ(fetchPage(system), "<html>listing</html>");
  EXPECT_TRUE(downloadFile("excepted.mp3", [](TaskParam& p) { p.systemProxy = true; }));
  EXPECT_EQ(proxy.log(), before) << "a host of no_proxy is reached directly";
}

// A proxy that asks for a password the profile lacks, or refuses
// altogether: the file fails with the reason, and the next one goes on.
TEST_F(ProxyRouteTest, AProxyThatRefusesOrAsksForAPasswordFailsTheFileWithTheReason) {
  ProxyProcess http = ProxyProcess::tinyproxy(dir.path(), ProxyProcess::Login{"user", "pw"});
  ProxyProcess socks = ProxyProcess::microsocks(dir.path(), ProxyProcess::Login{"user", "pw"});
  const std::string httpUrl = "http://127.0.0.1:" + std::to_string(http.port());
  const std::string socksUrl = "socks5h://127.0.0.1:" + std::to_string(socks.port());
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closedPort());
  struct Case {
    const char* name;
    std::string proxy, user, password;
    std::string reasonStart;  // empty: the file is saved
  };
  const std::vector<Case> cases = {
      {"HTTP proxy, no password", httpUrl, "", "", "the server did not send the file: HTTP 407"},
      {"HTTP proxy, wrong password", httpUrl, "user", "nope", "the server did not send the file: HTTP 40"},
      {"HTTP proxy, its password", httpUrl, "user", "pw", ""},
      {"SOCKS5 proxy, no password", socksUrl, "", "", "network error: "},
      {"SOCKS5 proxy, its password", socksUrl, "user", "pw", ""},
      {"nothing listening", closed, "", "", "network error: Failed to connect to 127.0.0.1 port"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::to_string(++number) + ".mp3";
    const bool saved = downloadFile(name, [&](TaskParam& p) {
      p.proxyServer = c.proxy;
      p.proxyUser = c.user;
      p.proxyPassword = c.password;
    });
    EXPECT_EQ(saved, c.reasonStart.empty());
    if (c.reasonStart.empty()) continue;
    ASSERT_EQ(recorder().errors().size(), 1u);
    EXPECT_EQ(recorder().errors()[0].rfind(c.reasonStart, 0), 0u) << recorder().errors()[0];
    EXPECT_EQ(recorder().errors()[0].find(c.password.empty() ? "\x01" : c.password), std::string::npos)
        << "no password in a reason";
  }
  EXPECT_TRUE(http.logShows("GET " + site.url("/files/a.mp3")));
  EXPECT_TRUE(socks.logShows("connected to 127.0.0.1:" + std::to_string(site.port())));
}

}  // namespace
}  // namespace sfx
