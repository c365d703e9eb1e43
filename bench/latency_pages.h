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

// The harvest of 解析页面 as the program runs it today, at its default
// settings: `link` is the first page's URL, whose "0_0_1" the harvest
// replaces for each page. It fetches one page after another (fetchPageText),
// each over a new HTTP/1.0 connection. When the harvest takes its pages from
// a PageSource (harvest/page_source.h), the platform's source goes in here,
// and this is what the target is then judged on.
PagesRun programHarvest(const std::string& link, int pages, int soundsPerPage);

// One curl process for all the URLs, writing the pages one after another:
// it keeps its connection from page to page.
PagesRun curlOneProcess(const std::vector<std::string>& urls, std::size_t totalBytes);

// `xargs -P 4 -n 1 curl`: four processes at a time, a new connection each.
PagesRun curlXargs(const std::string& listFile, std::size_t totalBytes, int processes);

}  // namespace sfx::bench
