/*
 * Checks fetchPageText end to end against loopback servers. Served UTF-8 bytes come back as
 * program text, converted whole or not at all, then cut at the first zero byte. Error statuses,
 * oversized bodies, unconvertible URLs, refused connections and short bodies each give the text
 * their test states. The PageFetch fixture serves many cases from one server by number, while
 * RawServer tests send hand-written responses and inspect the raw request.
 */
#include "engine/page_fetch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/encoding.h"
#include "tests/engine/raw_server.h"
#include "tests/support/loopback_server.h"

namespace sfx {
namespace {

using test::LoopbackServer;
using test::RawServer;

// Serves each case's body, as raw bytes, at /<case number>.
class PageFetch : public ::testing::Test {
 protected:
  // Registers one numbered route covering every case and then starts the server, so each test
  // passes all its bodies in a single call; the map and status are copied into the handler.
  void serve(const std::map<std::string, std::string>& bodies, int status = 200) {
    server_.http().Get(R"(/(\d+))", [bodies, status](const httplib::Request& request, httplib::Response& response) {
      response.status = status;
      response.set_content(bodies.at(request.matches[1]), "text/html; charset=utf-8");
    });
    server_.start();
  }
  LoopbackServer server_;
};

TEST_F(PageFetch, ConvertsTheWholeBodyOrNothingThenCutsAtTheFirstZero) {
  struct Case {
    const char* name;
    std::string body;      // UTF-8 bytes as served
    std::string expected;  // program text
  };
  const Case cases[] = {
      {"ascii", "<html>ok</html>", "<html>ok</html>"},
      {"chinese", "<a>\xE9\x9B\xA8\xE5\xA3\xB0</a>", programText("<a>雨声</a>")},
      {"empty body", "", ""},
      {"invalid byte", "<a>\xE9\x9B\xA8</a>\xFF<b>", ""},
      {"lone continuation byte", "abc\x80", ""},
      {"overlong form", "\xC0\xAF", ""},
      {"sequence cut off at the end", "<a>\xE9\x9B\xA8\xE5\xA3", ""},
      // U+FEFF is a character like any other: GB18030 writes it as 84 31 95 33.
      {"byte-order mark", "\xEF\xBB\xBF<html>", "\x84\x31\x95\x33<html>"},
      {"zero byte inside", std::string("\xE9\x9B\xA8\0\xE5\xA3\xB0", 7), programText("雨")},
      {"zero byte first", std::string("\0abc", 4), ""},
      // The whole body is converted before the cut: bad bytes after the zero still count.
      {"invalid after the zero", std::string("abc\0\xFF", 5), ""},
  };
  std::map<std::string, std::string> bodies;
  // The case index becomes the path number: case 3, "invalid byte", is served at /3 and found
  // through the route's capture.
  for (std::size_t i = 0; i < std::size(cases); ++i) bodies[std::to_string(i)] = cases[i].body;
  serve(bodies);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // fetchPageText takes a program-text URL, so the ASCII loopback URL is converted first.
    const std::string url = programText(server_.url("/" + std::to_string(i)));
    EXPECT_EQ(fetchPageText(url), cases[i].expected) << cases[i].name;
  }
}

TEST_F(PageFetch, ReadsAnErrorPageLikeAnyOther) {
  // The 404 body is still converted and returned; the status alone does not empty the text.
  serve({{"1", "<h1>\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0</h1>"}}, 404);
  EXPECT_EQ(fetchPageText(programText(server_.url("/1"))), programText("<h1>找不到</h1>"));
}

TEST_F(PageFetch, AnOversizedPageGivesTheEmptyText) {
  // A 5000-byte body against a 4096-byte limit gives the empty text, not the first 4096 bytes.
  serve({{"1", std::string(5000, 'a')}});
  FetchLimits limits;
  limits.maxBodyBytes = 4096;
  EXPECT_EQ(fetchPageText(programText(server_.url("/1")), limits), "");
}

TEST(PageFetchUrl, GoesOutAsUtf8WithoutEscaping) {
  RawServer server(
      [](RawServer&, test::Socket fd, const std::string&) { test::sendAll(fd, "HTTP/1.0 200 OK\r\n\r\nok"); });
  // The Chinese path goes in as program text and must reach the server as its UTF-8 bytes,
  // unescaped, in the request line.
  const std::string url = programText(server.url("/音效/第1页.html"));
  EXPECT_EQ(fetchPageText(url), "ok");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /音效/第1页.html HTTP/1.1");
}

TEST(PageFetchUrl, ThatIsNotAProgramTextFetchesNothing) {
  RawServer server(
      [](RawServer&, test::Socket fd, const std::string&) { test::sendAll(fd, "HTTP/1.0 200 OK\r\n\r\nok"); });
  // A GB18030 lead byte with nothing after it.
  EXPECT_EQ(fetchPageText(server.url("/page") + "\x81"), "");
  // No connection is made: the unconvertible URL is rejected before any request goes out.
  EXPECT_EQ(server.connections(), 0);
}

TEST(PageFetchFailure, GivesTheEmptyText) {
  EXPECT_EQ(fetchPageText(""), "");
  // An empty URL and a refused connection both end in the empty text.
  EXPECT_EQ(fetchPageText(programText("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/")), "");
}

TEST(PageFetchFailure, ABodyCutShortKeepsTheWholeCharactersReceived) {
  struct Case {
    const char* name;
    std::string sent;
    std::string expected;
  };
  // Announces 100 bytes but sends six or five, so the body ends short; five leaves the last
  // character incomplete, and whole-or-nothing conversion then gives the empty text.
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";
  const Case cases[] = {
      {"cut between characters", head + "\xE9\x9B\xA8\xE5\xA3\xB0", programText("雨声")},
      {"cut inside a character", head + "\xE9\x9B\xA8\xE5\xA3", ""},
  };
  for (const Case& c : cases) {
    RawServer server([&c](RawServer&, test::Socket fd, const std::string&) { test::sendAll(fd, c.sent); });
    EXPECT_EQ(fetchPageText(programText(server.url("/"))), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace sfx
