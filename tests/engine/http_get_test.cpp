#include "engine/http_get.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/engine/raw_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_environment.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::RawServer;

// Long enough for a loaded machine, short enough that a hang fails fast.
constexpr auto kTestIdle = 400ms;
constexpr auto kHoldLimit = 10s;

std::string headerValue(const std::string& request, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const auto at = request.find(key);
  if (at == std::string::npos) return "(absent)";
  const auto start = at + key.size();
  return request.substr(start, request.find("\r\n", start) - start);
}

std::string firstLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

RawServer::Responder answer(std::string bytes) {
  return [bytes](RawServer&, test::Socket fd, const std::string&) { test::sendAll(fd, bytes); };
}

TEST(HttpGet, ReturnsTheBodyWhateverTheStatus) {
  LoopbackServer server;
  server.http().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such page", "text/html");
  });
  server.http().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("server error page", "text/html");
  });
  server.start();

  const FetchResult missing = httpGet(server.url("/missing"));
  EXPECT_EQ(missing.error, FetchError::Ok) << missing.detail;
  EXPECT_EQ(missing.httpStatus, 404);
  EXPECT_EQ(missing.body, "no such page");

  const FetchResult broken = httpGet(server.url("/broken"));
  EXPECT_EQ(broken.httpStatus, 500);
  EXPECT_EQ(broken.body, "server error page");
}

TEST(HttpGet, SendsAnHttp10GetWithTheBrowserHeadersAndNoFragment) {
  RawServer server(answer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  const FetchResult result = httpGet(server.url("/list/zonghe_0_0_1.html?x=1#top"));
  ASSERT_EQ(result.error, FetchError::Ok) << result.detail;
  EXPECT_EQ(result.body, "ok");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_EQ(firstLine(request), "GET /list/zonghe_0_0_1.html?x=1 HTTP/1.1");
  EXPECT_EQ(headerValue(request, "User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(headerValue(request, "Accept"), "*/*");
  EXPECT_EQ(request.find('#'), std::string::npos) << request;
  // Nothing asks a cache along the way to revalidate: there is none to ask.
  EXPECT_EQ(headerValue(request, "Cache-Control"), "(absent)");
  EXPECT_EQ(headerValue(request, "Pragma"), "(absent)");
}

TEST(HttpGet, SendsTheUrlBytesAsGivenAndResolvesDotSegments) {
  RawServer server(answer("HTTP/1.0 200 OK\r\n\r\n"));
  // The UTF-8 bytes of 音效 go out unescaped; the dot segments are resolved.
  const FetchResult result = httpGet(server.url("/a/./b/../\xE9\x9F\xB3\xE6\x95\x88.html"));
  ASSERT_EQ(result.error, FetchError::Ok) << result.detail;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(firstLine(server.requests()[0]), "GET /a/\xE9\x9F\xB3\xE6\x95\x88.html HTTP/1.1");
}

TEST(HttpGet, UsesTheCredentialsWrittenInTheUrl) {
  RawServer server(answer("HTTP/1.0 200 OK\r\n\r\nin"));
  const std::string url = "http://alice:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/private";
  const FetchResult result = httpGet(url);
  ASSERT_EQ(result.error, FetchError::Ok) << result.detail;
  EXPECT_EQ(result.body, "in");
  ASSERT_EQ(server.requests().size(), 1u);
  // base64("alice:s3cret")
  EXPECT_EQ(headerValue(server.requests()[0], "Authorization"), "Basic YWxpY2U6czNjcmV0");
}

TEST(HttpGet, FollowsRedirectsUpToTheLimit) {
  LoopbackServer server;
  // /chain/<n> moves n more times, then serves the page.
  server.http().Get(R"(/chain/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const int left = std::stoi(request.matches[1]);
    if (left == 0) {
      response.set_content("arrived", "text/html");
    } else {
      response.status = left % 2 ? 301 : 302;
      response.set_header("Location", "/chain/" + std::to_string(left - 1));
      response.set_content("redirect body, not the page", "text/html");
    }
  });
  server.start();
  FetchLimits limits;
  limits.maxRedirects = 3;

  struct Case {
    const char* name;
    int hops;
    FetchError expectedError;
    std::string expectedBody;
  };
  const Case cases[] = {
      {"no redirect", 0, FetchError::Ok, "arrived"},
      {"one", 1, FetchError::Ok, "arrived"},
      {"as many as allowed", 3, FetchError::Ok, "arrived"},
      {"one too many", 4, FetchError::TooManyRedirects, ""},
  };
  for (const Case& c : cases) {
    const FetchResult result = httpGet(server.url("/chain/" + std::to_string(c.hops)), limits);
    EXPECT_EQ(result.error, c.expectedError) << c.name << ": " << result.detail;
    EXPECT_EQ(result.body, c.expectedBody) << c.name;
  }
}

TEST(HttpGet, KeepsCredentialsOnTheSameServerOnly) {
  RawServer other(answer("HTTP/1.0 200 OK\r\n\r\nother"));
  RawServer site([&other](RawServer&, test::Socket fd, const std::string& request) {
    if (request.rfind("GET /start ", 0) == 0) {
      test::sendAll(fd, "HTTP/1.0 302 Found\r\nLocation: /next\r\n\r\n");
    } else {
      test::sendAll(fd, "HTTP/1.0 302 Found\r\nLocation: " + other.url("/away") + "\r\n\r\n");
    }
  });
  const std::string url = "http://alice:s3cret@127.0.0.1:" + std::to_string(site.port()) + "/start";
  const FetchResult result = httpGet(url);
  EXPECT_EQ(result.error, FetchError::Ok) << result.detail;
  EXPECT_EQ(result.body, "other");

  const auto siteRequests = site.requests();
  ASSERT_EQ(siteRequests.size(), 2u);
  EXPECT_EQ(firstLine(siteRequests[1]), "GET /next HTTP/1.1");
  EXPECT_EQ(headerValue(siteRequests[1], "Authorization"), "Basic YWxpY2U6czNjcmV0");
  const auto otherRequests = other.requests();
  ASSERT_EQ(otherRequests.size(), 1u);
  EXPECT_EQ(headerValue(otherRequests[0], "Authorization"), "(absent)");
}

TEST(HttpGet, RefusesToFollowARedirectToAnotherScheme) {
  RawServer server(answer("HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"));
  const FetchResult result = httpGet(server.url("/page"));
  EXPECT_EQ(result.error, FetchError::BadUrl) << result.detail;
  EXPECT_TRUE(result.body.empty());
}

TEST(HttpGet, RejectsUrlsItMustNotFetch) {
  RawServer server(answer("HTTP/1.0 200 OK\r\n\r\nserved"));
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"empty", ""},
      {"no scheme", hostPort + "/page"},
      {"ftp", "ftp://" + hostPort + "/page"},
      {"file", "file:///etc/passwd"},
      {"scheme only", "http://"},
      {"not a URL", "not a url at all"},
      {"zero byte", std::string("http://") + hostPort + std::string("/a\0b", 4)},
  };
  for (const Case& c : cases) {
    const FetchResult result = httpGet(c.url);
    EXPECT_EQ(result.error, FetchError::BadUrl) << c.name << ": " << toString(result.error);
    EXPECT_TRUE(result.body.empty()) << c.name;
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpGet, ARefusedConnectionGivesNothing) {
  const FetchResult result = httpGet("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/");
  EXPECT_EQ(result.error, FetchError::Connect) << result.detail;
  EXPECT_FALSE(result.detail.empty());
  EXPECT_TRUE(result.body.empty());
}

TEST(HttpGet, ABodyCutShortGivesTheBytesReceived) {
  struct Case {
    const char* name;
    std::string response;
    std::string expectedBody;
  };
  const Case cases[] = {
      {"length promised", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst forty bytes....",
       "first forty bytes...."},
      {"chunk cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n20\r\npart", "hellopart"},
      {"closed before any answer", "", ""},
  };
  for (const Case& c : cases) {
    RawServer server(answer(c.response));
    const FetchResult result = httpGet(server.url("/"));
    EXPECT_EQ(result.error, FetchError::Read) << c.name << ": " << result.detail;
    EXPECT_EQ(result.body, c.expectedBody) << c.name;
  }
}

TEST(HttpGet, ASilentServerEndsAsAReadErrorAfterTheIdleTime) {
  struct Case {
    const char* name;
    std::string sentBeforeSilence;
    std::string expectedBody;
  };
  const Case cases[] = {
      {"never answers", "", ""},
      {"stalls mid-body", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nbeginning", "beginning"},
  };
  FetchLimits limits;
  limits.idleTimeout = kTestIdle;
  for (const Case& c : cases) {
    RawServer server([&c](RawServer& self, test::Socket fd, const std::string&) {
      test::sendAll(fd, c.sentBeforeSilence);
      self.holdUntilStopped(kHoldLimit);
    });
    const auto start = std::chrono::steady_clock::now();
    const FetchResult result = httpGet(server.url("/"), limits);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.error, FetchError::Read) << c.name << ": " << result.detail;
    EXPECT_EQ(result.body, c.expectedBody) << c.name;
    EXPECT_GE(elapsed, kTestIdle) << c.name;
    // libcurl looks at the clock about once a second while it waits.
    EXPECT_LT(elapsed, kTestIdle + 3s) << c.name;
  }
}

// A fetch nobody waits for any more ends on its stop flag, long before a
// silent server's idle time-out, and keeps nothing of what arrived.
TEST(HttpGet, TheStopFlagEndsAStalledFetchWithNothingKept) {
  RawServer server([](RawServer& self, test::Socket fd, const std::string&) {
    test::sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nbeginning");
    self.holdUntilStopped(kHoldLimit);
  });
  TransferControl stop;
  FetchLimits limits;  // the program's own idle time-out, 60 s
  limits.stop = &stop;
  std::thread stopper([&] {
    while (server.requests().empty()) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);  // the beginning of the body is on its way
    stop.requestStop();
  });
  const auto start = std::chrono::steady_clock::now();
  const FetchResult result = httpGet(server.url("/"), limits);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  stopper.join();
  EXPECT_EQ(result.error, FetchError::Stopped) << result.detail;
  EXPECT_EQ(result.body, "");
  EXPECT_LT(elapsed, kHoldLimit) << "ended by the server, not by the stop";
}

TEST(HttpGet, ASlowButSteadyServerIsNotIdle) {
  FetchLimits limits;
  limits.idleTimeout = kTestIdle;
  limits.minBytesPerWindow = 1;  // a byte per window is enough: only the idle rule is at stake
  RawServer server([](RawServer&, test::Socket fd, const std::string&) {
    test::sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n");
    for (const char c : std::string_view("stead")) {
      std::this_thread::sleep_for(kTestIdle / 2);
      test::sendAll(fd, std::string_view(&c, 1));
    }
  });
  const FetchResult result = httpGet(server.url("/"), limits);
  EXPECT_EQ(result.error, FetchError::Ok) << result.detail;
  EXPECT_EQ(result.body, "stead");
}

TEST(HttpGet, ABodyOverTheLimitGivesNothing) {
  constexpr std::size_t kLimit = 64 * 1024;
  LoopbackServer server;
  server.http().Get(R"(/size/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "text/html");
  });
  // No length announced: the limit must hold while the bytes arrive.
  server.http().Get("/stream", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
      const std::string piece(16 * 1024, 'y');
      for (int i = 0; i < 8; ++i) sink.write(piece.data(), piece.size());
      sink.done();
      return true;
    });
  });
  server.start();
  FetchLimits limits;
  limits.maxBodyBytes = kLimit;

  struct Case {
    const char* name;
    std::string path;
    FetchError expectedError;
    std::size_t expectedSize;
  };
  const Case cases[] = {
      {"exactly the limit", "/size/" + std::to_string(kLimit), FetchError::Ok, kLimit},
      {"one byte over", "/size/" + std::to_string(kLimit + 1), FetchError::TooLarge, 0},
      {"far over", "/size/" + std::to_string(kLimit * 16), FetchError::TooLarge, 0},
      {"chunked, over", "/stream", FetchError::TooLarge, 0},
  };
  for (const Case& c : cases) {
    const FetchResult result = httpGet(server.url(c.path), limits);
    EXPECT_EQ(result.error, c.expectedError) << c.name << ": " << result.detail;
    EXPECT_EQ(result.body.size(), c.expectedSize) << c.name;
  }
}

// Points every proxy variable libcurl reads at a recording server, and puts
// the environment back afterwards.
class ProxyEnvironment : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                               "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

  void SetUp() override {
    for (const char* name : kVariables) environment_.set(name, proxy_.url(""));
    environment_.set("no_proxy", std::nullopt);
    environment_.set("NO_PROXY", std::nullopt);
  }

  RawServer proxy_{answer("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nfrom proxy")};
  test::ScopedEnvironment environment_;
};

TEST_F(ProxyEnvironment, IsIgnored) {
  RawServer target(answer("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\ndirect"));

  // The environment is read as intended: a handle left to libcurl's
  // defaults goes through the proxy, so the check below means something.
  CURL* plain = curl_easy_init();
  curl_easy_setopt(plain, CURLOPT_URL, target.url("/").c_str());
  curl_easy_setopt(
      plain, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  curl_easy_perform(plain);
  curl_easy_cleanup(plain);
  ASSERT_EQ(proxy_.connections(), 1);
  ASSERT_EQ(target.connections(), 0);

  const FetchResult result = httpGet(target.url("/"));
  EXPECT_EQ(result.error, FetchError::Ok) << result.detail;
  EXPECT_EQ(result.body, "direct");
  EXPECT_EQ(target.connections(), 1);
  EXPECT_EQ(proxy_.connections(), 1);
}

}  // namespace
}  // namespace sfx
