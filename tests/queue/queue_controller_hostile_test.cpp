// The queue controller with the real engine against servers that misbehave
// (a disk that fills up: queue_disk_full_test.cpp): the row of the bad file ends "失败" with its
// reason (the tooltip's words), no temporary file is left, nothing is written
// outside the save folder, and the rows around it are fetched as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/curl_engine.h"
#include "ports/download.h"
#include "tests/engine/raw_server.h"
#include "tests/queue/queue_hostile_fixture.h"
#include "tests/support/hostile_servers.h"
#include "tests/support/test_files.h"

namespace sfx {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::Cells;
using test::Files;
using test::files;
using test::kDripInterval;
using test::kMargin;
using test::kMegabyte;
using test::kShortTimeoutMs;
using test::LoopbackServer;
using test::P;
using test::QueueHostileTest;
using test::RawServer;
using test::ShortenedTimeoutsEngine;

TEST_F(QueueHostileTest, ABadServerFailsItsRowOnly) {
  serveNeighbours();
  startEngine(std::make_unique<ShortenedTimeoutsEngine>());
  // A server that tries to name the file itself, outside the save folder.
  const std::string head = test::okHead(
      "Content-Length: 100000\r\n"
      "Content-Disposition: attachment; filename=\"../../escaped.mp3\"\r\n");
  const std::string whole = bytesOf(300000, 23);
  const std::string unit = bytesOf(4093, 24);  // a length that does not divide the server's pieces
  const std::string big = test::repeatedTo(unit, 50 * kMegabyte);

  struct Case {
    const char* name;
    RawServer::Responder respond;
    FailureReason reason;       // none: the file arrives whole
    const std::string* served;  // what arrives when it does
    bool waits;                 // fails only once the shortened time-out has passed
  };
  const FailureReason silent{ReasonCode::Silent, kShortTimeoutMs};
  const FailureReason tooSlow{ReasonCode::TooSlow, kShortTimeoutMs};
  const Case cases[] = {
      {"accepts and never answers", test::neverAnswers(), silent, nullptr, true},
      {"one body byte at a time", test::drips(head, "a", kDripInterval), tooSlow, nullptr, true},
      {"one header byte at a time", test::drips("HTTP/1.1 200 OK\r\n", "X: a\r\n", kDripInterval), tooSlow, nullptr,
       true},
      {"reset mid-body", test::resetsAfter(head + bytesOf(30000)), {ReasonCode::ConnectionReset}, nullptr, false},
      {"body shorter than its length",
       test::sendsAndCloses(head + bytesOf(30000)),
       {ReasonCode::CutShort},
       nullptr,
       false},
      {"redirect loop", test::redirectsToItself(), {ReasonCode::TooManyRedirects}, nullptr, false},
      {"1 MB of header lines", test::manyHeaderLines(kMegabyte), {ReasonCode::Network}, nullptr, false},
      {"chunked without a length", test::streams(whole, whole.size(), true), {}, &whole, false},
      {"a 50 MB file", test::streams(unit, big.size(), false), {}, &big, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.respond);
    listAround(server.url("/bad.mp3"));
    ui.messages.clear();
    const auto start = std::chrono::steady_clock::now();
    controller->onDownloadClick();
    ASSERT_TRUE(runBatch());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const bool fails = c.reason.code != ReasonCode::None;
    expectEndMessageOnly(fails ? 1 : 0);
    EXPECT_EQ(cells(0), (Cells{"100%", "-", P("完成")})) << ui.reasonText(ui.rows[0].progress.reason);
    EXPECT_EQ(cells(2), (Cells{"100%", "-", P("完成")})) << ui.reasonText(ui.rows[2].progress.reason);
    Files expected = files({{"before.mp3", before}, {"after.mp3", after}});
    if (!fails) {
      EXPECT_EQ(cells(1), (Cells{"100%", "-", P("完成")}));
      EXPECT_EQ(ui.rows[1].progress.reason, FailureReason{});
      expected["坏文件.mp3"] = test::fingerprint(*c.served);
    } else {
      EXPECT_EQ(cells(1), (Cells{"-", "-", P("失败")}));
      const FailureReason& reason = ui.rows[1].progress.reason;
      EXPECT_PRED2(test::toldAs, c.reason.code, reason.code) << ui.reasonText(reason);
      EXPECT_EQ(reason.number, c.reason.number);
      EXPECT_LT(elapsed, std::chrono::milliseconds(c.waits ? kShortTimeoutMs : 0) + kMargin);
    }
    EXPECT_EQ(filesInSaveFolder(), expected) << "the files, and no temporary one";
    expectOnlyTheSaveFolder();
    std::filesystem::remove_all(saveFolder);
  }
}

}  // namespace
}  // namespace sfx
