// The listing-page job of the latency benchmark: 50 listing pages through
// the latency proxy, by the program's harvest and by curl.
#pragma once

#include <string>
#include <vector>

namespace sfx::bench {

struct PagesRun {
  bool ok = false;  // ended normally with every page whole
  double seconds = 0;
};

// The harvest of 解析页面 as the program runs it, at its default settings:
// `link` is the first page's URL, whose "0_0_1" the harvest replaces for each
// page; the pages come from the program's page source over the download
// engine's connections, several at once (同时下载), until the harvest ends.
PagesRun programHarvest(const std::string& link, int pages, int soundsPerPage);

// One curl process for all the URLs, writing the pages one after another:
// it keeps its connection from page to page.
PagesRun curlOneProcess(const std::vector<std::string>& urls, std::size_t totalBytes);

// `xargs -P 4 -n 1 curl`: four processes at a time, a new connection each.
PagesRun curlXargs(const std::string& listFile, std::size_t totalBytes, int processes);

}  // namespace sfx::bench
