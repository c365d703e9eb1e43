// What of a site's profile holds engine-wide (CurlEngine::useSiteProfile):
// its cookies in the one jar that pages and files share, and what a task
// carries from it: the Referer (kept over redirects) and the User-Agent.
#include "engine/curl_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/page_fetch.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/guarded_site.h"

namespace sfx {
namespace {

using test::GuardedSite;
using test::readFile;

const std::string kSound = std::string(64 * 1024, 's') + "end";

// The tasks run on a download object of a CurlEngine, so they share its
// connections and cookie jar with the pages fetched through them.
class CurlEngineTest : public test::Engine {
 protected:
  CurlEngineTest() { engine.reset(static_cast<CurlDownload*>(curl.makeDownload().release())); }

  std::string fetchPage(const std::string& url, const RequestOptions& options = {}) {
    return fetchPageText(url, {}, &curl.connections(), options);
  }
  // The cookie sent with the last request for `path`.
  std::string lastCookieFor(const std::string& path) {
    std::string cookie = "(none asked)";
    for (const GuardedSite::Seen& seen : site.seen()) {
      if (seen.path == path) cookie = seen.cookie;
    }
    return cookie;
  }

  GuardedSite site{"sid=secret"};
  CurlEngine curl{test::singleAttempt()};
};

TEST_F(CurlEngineTest, ARowsRefererIsSentAndKeptOverRedirects) {
  GuardedSite open;  // no login needed
  open.file("/files/a.mp3", kSound);
  const std::string listing = open.url("/list_2.html");
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> referer;
    TransferOutcome outcome;
  };
  const Case cases[] = {
      {"no Referer", open.url("/files/a.mp3"), std::nullopt, TransferOutcome::Failed},
      {"the listing page", open.url("/files/a.mp3"), listing, TransferOutcome::Completed},
      {"through a redirect", open.url("/go/a.mp3"), listing, TransferOutcome::Completed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(download(c.url, std::string(c.name) + ".mp3", [&](TaskParam& p) { p.refererValue = c.referer; }));
    EXPECT_EQ(recorder().outcome(), c.outcome);
    if (c.outcome == TransferOutcome::Failed) {
      EXPECT_EQ(recorder().errors(), std::vector<std::string>{"the server did not send the file: HTTP 403"});
    } else {
      EXPECT_EQ(readFile(dir.file(std::string(c.name) + ".mp3")), kSound);
    }
  }
  // Both hops of the redirect named the listing page, as a browser does.
  const std::vector<GuardedSite::Seen> seen = open.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].path, "/go/a.mp3");
  EXPECT_EQ(seen[2].referer, listing);
  EXPECT_EQ(seen[3].referer, listing);
}

TEST_F(CurlEngineTest, AProfilesCookiesGoToPagesAndFilesAndTheSitesOwnAreKeptForTheRun) {
  site.page("/list_1.html", "<html>page</html>");
  site.file("/files/a.mp3", kSound);
  const std::string listing = site.url("/list_1.html");
  auto fetchFile = [&](const std::string& name) {
    return download(site.url("/files/a.mp3"), name, [&](TaskParam& p) { p.refererValue = listing; });
  };

  ASSERT_TRUE(fetchFile("before.mp3"));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Failed) << "a member's file without the login cookie";

  SiteProfile profile{.host = "127.0.0.1", .cookies = "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret"};
  curl.useSiteProfile(profile);
  EXPECT_EQ(fetchPage(listing), "<html>page</html>");
  EXPECT_EQ(lastCookieFor("/list_1.html"), "sid=secret");
  ASSERT_TRUE(fetchFile("member.mp3"));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Completed);
  EXPECT_EQ(readFile(dir.file("member.mp3")), kSound);
  // The page set a cookie of the visit: the file's request carries it too.
  const std::string sent = lastCookieFor("/files/a.mp3");
  EXPECT_NE(sent.find("sid=secret"), std::string::npos) << sent;
  EXPECT_NE(sent.find("visited=yes"), std::string::npos) << sent;

  // The profile drops its cookie: it goes from the jar; the site's own stays.
  curl.useSiteProfile(SiteProfile{.host = "127.0.0.1"});
  ASSERT_TRUE(fetchFile("after.mp3"));
  EXPECT_EQ(recorder().outcome(), TransferOutcome::Failed);
  EXPECT_EQ(lastCookieFor("/files/a.mp3"), "visited=yes");
}

TEST_F(CurlEngineTest, CookiesGoOnlyToTheirDomain) {
  site.page("/list_1.html", "p");
  curl.useSiteProfile(SiteProfile{.host = "other.com", .cookies = "other.com\tTRUE\t/\tFALSE\t0\tsid\tsecret"});
  EXPECT_EQ(fetchPage(site.url("/list_1.html")), "p");
  EXPECT_EQ(lastCookieFor("/list_1.html"), "");
}

TEST_F(CurlEngineTest, TheProfilesUserAgentReplacesEachFetchsOwn) {
  GuardedSite open;
  open.page("/list_1.html", "p");
  open.file("/files/a.mp3", kSound);
  const std::string listing = open.url("/list_1.html");
  EXPECT_EQ(fetchPage(listing), "p");
  EXPECT_EQ(fetchPage(listing, RequestOptions{"Mozilla/5.0 (Windows NT 10.0) Firefox/128.0", {}}), "p");
  ASSERT_TRUE(download(open.url("/files/a.mp3"), "default.mp3", [&](TaskParam& p) { p.refererValue = listing; }));
  ASSERT_TRUE(download(open.url("/files/a.mp3"), "own.mp3", [&](TaskParam& p) {
    p.refererValue = listing;
    p.userAgent = "Mozilla/5.0 (Windows NT 10.0) Firefox/128.0";
  }));
  std::vector<std::string> agents;
  for (const GuardedSite::Seen& seen : open.seen()) agents.push_back(seen.userAgent);
  ASSERT_EQ(agents.size(), 4u);
  EXPECT_EQ(agents[0], "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)") << "the page fetch's own";
  EXPECT_EQ(agents[1], "Mozilla/5.0 (Windows NT 10.0) Firefox/128.0");
  EXPECT_EQ(agents[2], "Mozilla/5.0 (compatible; sfx-harvester)") << "the download's own";
  EXPECT_EQ(agents[3], "Mozilla/5.0 (Windows NT 10.0) Firefox/128.0");
}

}  // namespace
}  // namespace sfx
