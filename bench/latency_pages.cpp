/*
 * Times the listing-page job three ways and judges each by completeness as well as speed: the
 * program's own harvest driven through the in-memory toolkit, one curl process for all URLs, and
 * curl run under xargs. Each returns a PagesRun holding wall seconds and ok. A curl run is ok only
 * when it exits 0 and writes exactly the expected byte total. The harvest is ok only when it ends
 * within the limit with one row per sound and a single message.
 */
#include "bench/latency_pages.h"

#include <chrono>
#include <cstdio>

#include "bench/harvest_process.h"
#include "engine/curl_engine.h"
#include "engine/curl_page_source.h"
#include "harvest/listing_harvest.h"
#include "platform/encoding.h"
#include "ports/app_state.h"
#include "tests/support/fake_toolkit.h"

namespace sfx::bench {
namespace {

constexpr int kFirstPage = 1;
// Far longer than any harvest here takes: a harvest that never ends is a fault, not a figure.
constexpr std::chrono::minutes kHarvestLimit{5};

}  // namespace

PagesRun programHarvest(const std::string& link, int pages, int soundsPerPage) {
  test::FakeToolkit ui;
  AppState state;
  ui.edits[EditBox::Link] = link;
  ui.edits[EditBox::PageVariable] = programText("0_0_1");
  ui.edits[EditBox::StartPage] = std::to_string(kFirstPage);
  ui.edits[EditBox::EndPage] = std::to_string(pages);
  ui.edits[EditBox::PagePattern] = programText(kDefaultPagePatternUtf8);
  // As the program starts them: the pages share the download engine's connections.
  CurlEngine engine;
  CurlPageSource source(FetchLimits{}, &engine.connections());
  HarvestContext context{ui, state, source};
  const auto start = std::chrono::steady_clock::now();
  onParseClick(context);
  // ended is false when kHarvestLimit passes before the harvest stops; the seconds are still
  // recorded, but run.ok becomes false.
  const bool ended = ui.pumpUntil([&context] { return !harvestRunning(context); }, kHarvestLimit);
  PagesRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // One message ("解析完成！") is expected; any other is a page that failed.
  run.ok = ended && ui.rowCount() == pages * soundsPerPage && ui.messages.size() == 1;
  if (!run.ok) std::fprintf(stderr, "harvest: %d rows, %zu messages\n", ui.rowCount(), ui.messages.size());
  return run;
}

namespace {

PagesRun pagesFrom(const ProcessRun& process, std::size_t totalBytes, const char* who) {
  PagesRun run;
  run.seconds = process.seconds;
  // Checking the output size against totalBytes catches a short or missing page even when curl
  // exits 0.
  run.ok = process.exitCode == 0 && process.output.size() == totalBytes;
  if (!run.ok) {
    std::fprintf(stderr, "%s: exit %d, %zu of %zu bytes\n", who, process.exitCode, process.output.size(), totalBytes);
  }
  return run;
}

}  // namespace

PagesRun curlOneProcess(const std::vector<std::string>& urls, std::size_t totalBytes) {
  // --noproxy '*' makes curl go straight to the given URLs, ignoring any proxy set in the
  // environment.
  std::vector<std::string> argv = {"curl", "-s", "--noproxy", "*"};
  argv.insert(argv.end(), urls.begin(), urls.end());
  return pagesFrom(runProcess(argv), totalBytes, "curl");
}

PagesRun curlXargs(const std::string& listFile, std::size_t totalBytes, int processes) {
  // The process count and the list file arrive as $1 and $2, after the "sh" that fills $0, so
  // neither is spliced into the shell text.
  const ProcessRun run = runProcess(
      {"sh", "-c", "xargs -P \"$1\" -n 1 curl -s --noproxy '*' < \"$2\"", "sh", std::to_string(processes), listFile});
  return pagesFrom(run, totalBytes, "xargs curl");
}

}  // namespace sfx::bench
