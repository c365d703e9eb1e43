/*
 * Drives whole harvests through the fixture. A click on the parse button builds page URLs from the
 * link, page-variable and start and end boxes, and fetches them through the page source up to the
 * set concurrency. Each page is matched with the page-pattern box, and one row is appended per
 * match with an id, title, scheme-completed URL and source page. Held answers let the tests
 * deliver pages in any order and pump the window's events between them. They check that pages are
 * applied in page order, one per event, with the boxes and status texts of a page-by-page run,
 * that a stop click or closing the window cancels pending fetches, and that the compiled pattern
 * is reused until the box changes.
 */
#include "harvest/listing_harvest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harvest/harvest_fixture.h"

namespace sfx::test {
namespace {

// Expected entries of messages(), as text|flags|title. kDone closes each harvest that runs to its
// end, kNoMatch comes for a page with no match (including an unreachable page's empty text), and
// kBadPattern comes for a pattern that fails to compile or to run.
const std::string kDone = "解析完成！|64|提醒";
const std::string kNoMatch = "匹配失败，请检检查正则语句是否有误，数量：0|16|-";
const std::string kBadPattern = "正则创建失败，请检查正则表达式语句是否有误！|16|-";

using ListingHarvestTest = HarvestFixture;

TEST_F(ListingHarvestTest, TwoPagesOfThreeMatches) {
  servePage(pageUrl(1),
            listingPage({{"雷声", "//cdn.test/1.mp3"}, {"雨声", "//cdn.test/2.mp3"}, {"风声", "//cdn.test/3.mp3"}}));
  servePage(pageUrl(2),
            listingPage({{"鸟鸣", "//cdn.test/4.mp3"}, {"犬吠", "//cdn.test/5.mp3"}, {"门铃", "//cdn.test/6.mp3"}}));
  ui.edits[EditBox::EndPage] = "2";
  // Rows of an earlier harvest go first.
  ui.setCell(ui.appendRow(), kColumnId, "old");

  // The pages come one at a time; the window's events run after each.
  source.holdAnswers = true;
  std::vector<std::string> statusAfterEachPage;
  // With answers held, the click only asks for the pages; rows appear as each answer is pumped.
  onParseClick(context);
  for (std::size_t page = 0; page < 2; ++page) {
    ASSERT_TRUE(source.answer(page));
    ui.pump();
    statusAfterEachPage.push_back(utf8(ui.status[1]) + " " + utf8(ui.status[2]));
  }
  EXPECT_FALSE(harvestRunning(context));

  EXPECT_EQ(fetched, (std::vector<std::string>{pageUrl(1), pageUrl(2)}));
  // Six rows numbered from 1: the row with id "old" from before the click is not among them.
  EXPECT_EQ(column(kColumnId), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(column(kColumnTitle), (std::vector<std::string>{"雷声", "雨声", "风声", "鸟鸣", "犬吠", "门铃"}));
  // A protocol-relative URL gets "http:" in front.
  EXPECT_EQ(column(kColumnUrl)[0], "http://cdn.test/1.mp3");
  EXPECT_EQ(column(kColumnUrl)[5], "http://cdn.test/6.mp3");
  // Each row remembers the page it came from, for its Referer.
  std::vector<std::string> pages;
  for (const FakeToolkit::Row& row : ui.rows) pages.push_back(row.sourcePage);
  EXPECT_EQ(pages, (std::vector<std::string>{pageUrl(1), pageUrl(1), pageUrl(1), pageUrl(2), pageUrl(2), pageUrl(2)}));
  // The progress, rate and state cells of new rows are empty.
  for (const int c : {kColumnProgress, kColumnRate, kColumnState})
    EXPECT_EQ(column(c), std::vector<std::string>(6, "")) << "column " << c;
  // currentRow ends at 5 with six rows, the index of the last one; the manual-row test ends at 2
  // with three rows.
  EXPECT_EQ(state.currentRow, 5);
  EXPECT_EQ(statusAfterEachPage[0], "共2页数据，正在解析第1页数据！ 已解析3条数据！");
  EXPECT_EQ(utf8(ui.statusLog[1].at(1)), "共2页数据，正在解析第2页数据！");
  // Status part 1 is written as each page starts and part 2 as rows are counted; the sixth text of
  // part 2 already counts six rows.
  EXPECT_EQ(utf8(ui.statusLog[2].at(5)), "已解析6条数据！");
  EXPECT_EQ(utf8(ui.status[1]), "共2页数据，已全部解析完成！");
  EXPECT_EQ(utf8(ui.status[2]), "共6条解析数据！");
  EXPECT_EQ(messages(), std::vector<std::string>{kDone});
  // The end box keeps "2" because the end is not below the start.
  EXPECT_EQ(ui.edits[EditBox::EndPage], "2");
}

TEST_F(ListingHarvestTest, UnreachablePageIsReportedAndTheHarvestGoesOn) {
  servePage(pageUrl(2), listingPage({{"a", "//x/1.mp3"}, {"b", "//x/2.mp3"}, {"c", "//x/3.mp3"}}));
  ui.edits[EditBox::EndPage] = "2";
  // Page 1 is not served, so it answers with the empty text and gives kNoMatch before page 2 is
  // parsed.
  harvest();

  EXPECT_EQ(fetched, (std::vector<std::string>{pageUrl(1), pageUrl(2)}));
  EXPECT_EQ(messages(), (std::vector<std::string>{kNoMatch, kDone}));
  EXPECT_EQ(column(kColumnId), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(utf8(ui.status[2]), "共3条解析数据！");
}

TEST_F(ListingHarvestTest, FailingPatternIsReportedForEveryPage) {
  struct Case {
    const char* name;
    const char* pattern;
  };
  const Case cases[] = {
      {"unbalanced parenthesis", "<a (.*?</a>"},
      {"catastrophic backtracking", "(a+)+$"},
  };
  for (const Case& c : cases) {
    ui.messages.clear();
    fetched.clear();
    // Forty 'a's and then a 'b': the nested quantifier of the second pattern tries every split of
    // the run before failing, and that failure is reported like a pattern that does not compile.
    servePage(pageUrl(1), std::string(40, 'a') + "b");
    servePage(pageUrl(2), std::string(40, 'a') + "b");
    ui.edits[EditBox::EndPage] = "2";
    ui.edits[EditBox::PagePattern] = programText(c.pattern);
    harvest();

    EXPECT_EQ(fetched.size(), 2u) << c.name;
    // One kBadPattern per page, then kDone: a failing pattern does not end the harvest, and
    // nothing is appended.
    EXPECT_EQ(messages(), (std::vector<std::string>{kBadPattern, kBadPattern, kDone})) << c.name;
    EXPECT_TRUE(ui.rows.empty()) << c.name;
    EXPECT_EQ(utf8(ui.status[2]), "共0条解析数据！") << c.name;
  }
}

TEST_F(ListingHarvestTest, PagePatternCompiledAgainOnlyWhenTheBoxChanges) {
  const std::string full = programText(kDefaultPagePatternUtf8);
  // This pattern has only one group, so each row's URL is empty and becomes the bare "http:".
  const std::string titleOnly = programText("<a  class='title'[^>]*>(.*?)</a>");
  struct Case {
    const char* name;
    std::vector<std::string> patternPerPage;  // the box's text as each page is parsed
    std::int32_t compilations;
    std::vector<std::string> urls;
  };
  // Only the text of the last compilation is kept, so going back to the full pattern compiles it a
  // third time.
  const Case cases[] = {
      {"same box on every page", {full, full, full}, 1, {"http://x/1.mp3", "http://x/2.mp3", "http://x/3.mp3"}},
      {"edited before the second page", {full, titleOnly, titleOnly}, 2, {"http://x/1.mp3", "http:", "http:"}},
      {"edited, then edited back", {full, titleOnly, full}, 3, {"http://x/1.mp3", "http:", "http://x/3.mp3"}},
  };
  for (int page = 1; page <= 3; ++page)
    servePage(pageUrl(page), listingPage({{"t", "//x/" + std::to_string(page) + ".mp3"}}));
  ui.edits[EditBox::EndPage] = "3";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context per case starts the compilation count at zero; each harvest replaces the
    // shared window's rows, which is why every case expects exactly three URLs.
    HarvestContext fresh{ui, state, source};
    // The user edits the box between pages, while the next page is on its way.
    source.holdAnswers = true;
    // source.fetched grows across cases, so this case's fetches are counted from here.
    const std::size_t firstFetch = source.fetched.size();
    onParseClick(fresh);
    for (std::size_t page = 0; page < c.patternPerPage.size(); ++page) {
      // The box is set before the page is answered, so that page is matched against this text.
      ui.edits[EditBox::PagePattern] = c.patternPerPage[page];
      ASSERT_TRUE(source.answer(firstFetch + page));
      ui.pump();
    }
    EXPECT_FALSE(harvestRunning(fresh));
    EXPECT_EQ(fresh.pagePattern.compilations(), c.compilations);
    EXPECT_EQ(column(kColumnUrl), c.urls);
  }
}

TEST_F(ListingHarvestTest, NextClickKeepsThePatternCompiledForTheSameBox) {
  servePage(pageUrl(1), listingPage({{"a", "//x/1.mp3"}}));
  ui.edits[EditBox::EndPage] = "1";
  harvest();
  harvest();
  // The compiled pattern lives in the context, so a second click with the same box text reuses it.
  EXPECT_EQ(context.pagePattern.compilations(), 1);

  ui.edits[EditBox::PagePattern] = programText("<a  class='title'[^>]*>(.*?)</a>");
  harvest();
  EXPECT_EQ(context.pagePattern.compilations(), 2);
  // One row: the third harvest's rows replace those of the first two.
  EXPECT_EQ(column(kColumnUrl), std::vector<std::string>{"http:"});
}

TEST_F(ListingHarvestTest, PageUrlsFromLinkAndPageVariable) {
  struct Case {
    const char* name;
    const char* link;
    const char* variable;
    const char* start;
    const char* end;
    std::vector<std::string> expectedUrls;
  };
  const std::string link(kDefaultLink);
  // Each occurrence of the variable's text in the link becomes "0_0_" followed by the page number,
  // e.g. "0_0_1" with page 12 becomes "0_0_12". The prefix stays "0_0_" whatever the variable is,
  // and an empty or absent variable leaves the link unchanged, fetched once per page.
  const Case cases[] = {
      {"default link", link.c_str(), "0_0_1", "1", "3", {pageUrl(1), pageUrl(2), pageUrl(3)}},
      {"page 12", link.c_str(), "0_0_1", "12", "12", {pageUrl(12)}},
      {"empty variable", link.c_str(), "", "1", "2", {link, link}},
      {"absent variable",
       "http://127.0.0.1:1/list.html",
       "0_0_1",
       "1",
       "2",
       {"http://127.0.0.1:1/list.html", "http://127.0.0.1:1/list.html"}},
      {"variable twice",
       "http://127.0.0.1:1/0_0_1/list_0_0_1.html",
       "0_0_1",
       "3",
       "3",
       {"http://127.0.0.1:1/0_0_3/list_0_0_3.html"}},
      {"prefix fixed whatever the variable",
       "http://127.0.0.1:1/list?page=PAGE",
       "PAGE",
       "7",
       "7",
       {"http://127.0.0.1:1/list?page=0_0_7"}},
  };
  for (const Case& c : cases) {
    fetched.clear();
    ui.edits[EditBox::Link] = c.link;
    ui.edits[EditBox::PageVariable] = c.variable;
    ui.edits[EditBox::StartPage] = c.start;
    ui.edits[EditBox::EndPage] = c.end;
    harvest();
    EXPECT_EQ(fetched, c.expectedUrls) << c.name;
  }
}

TEST_F(ListingHarvestTest, PageRangeFromTheBoxes) {
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    const char* expectedEndBox;
    std::vector<int> expectedPages;
    const char* expectedStatus;
  };
  // An end below the start reads only the start page and writes the start into the end box. "05"
  // reads as 5, and "x" reads as 0, giving pages 0 and 1.
  const Case cases[] = {
      {"one page", "3", "3", "3", {3}, "共1页数据，已全部解析完成！"},
      {"three pages", "2", "4", "4", {2, 3, 4}, "共3页数据，已全部解析完成！"},
      {"inverted range reads the start page", "5", "3", "5", {5}, "共1页数据，已全部解析完成！"},
      {"leading zero", "05", "3", "5", {5}, "共1页数据，已全部解析完成！"},
      {"start without digits reads as 0", "x", "1", "1", {0, 1}, "共2页数据，已全部解析完成！"},
  };
  for (const Case& c : cases) {
    fetched.clear();
    ui.edits[EditBox::StartPage] = c.start;
    ui.edits[EditBox::EndPage] = c.end;
    harvest();

    EXPECT_EQ(ui.edits[EditBox::EndPage], c.expectedEndBox) << c.name;
    std::vector<std::string> expectedUrls;
    for (const int page : c.expectedPages) expectedUrls.push_back(pageUrl(page));
    EXPECT_EQ(fetched, expectedUrls) << c.name;
    EXPECT_EQ(utf8(ui.status[1]), c.expectedStatus) << c.name;
    EXPECT_EQ(messages().back(), kDone) << c.name;
  }
}

TEST_F(ListingHarvestTest, SchemeAddedToUrlsWithoutHttpOrHttps) {
  struct Case {
    const char* name;
    const char* harvested;
    const char* expected;
  };
  // Only a lower-case "http" or "https" prefix is kept; anything else gets "http:" in front, so
  // capital schemes and the empty URL keep their text after it.
  const Case cases[] = {
      {"protocol-relative", "//cdn.test/1.mp3", "http://cdn.test/1.mp3"},
      {"http kept", "http://cdn.test/2.mp3", "http://cdn.test/2.mp3"},
      {"https kept", "https://cdn.test/3.mp3", "https://cdn.test/3.mp3"},
      {"capital scheme", "HTTP://cdn.test/4.mp3", "http:HTTP://cdn.test/4.mp3"},
      {"mixed-case https", "Https://cdn.test/5.mp3", "http:Https://cdn.test/5.mp3"},
      {"root-relative path", "/sounds/6.mp3", "http:/sounds/6.mp3"},
      {"empty", "", "http:"},
  };
  std::vector<Item> items;
  for (const Case& c : cases) items.push_back({c.name, c.harvested});
  servePage(pageUrl(1), listingPage(items));
  ui.edits[EditBox::EndPage] = "1";
  harvest();

  // One row per item, in page order, so the i-th row belongs to the i-th case.
  ASSERT_EQ(ui.rows.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(column(kColumnTitle)[i], cases[i].name);
    EXPECT_EQ(column(kColumnUrl)[i], cases[i].expected) << cases[i].name;
  }
}

TEST_F(ListingHarvestTest, PatternWithOneGroupGivesBareScheme) {
  servePage(pageUrl(1), listingPage({{"a", "//x/1.mp3"}, {"b", "//x/2.mp3"}}));
  ui.edits[EditBox::EndPage] = "1";
  ui.edits[EditBox::PagePattern] = programText("<a  class='title'[^>]*>(.*?)</a>");
  harvest();

  EXPECT_EQ(column(kColumnTitle), (std::vector<std::string>{"a", "b"}));
  // With no second group the URL is empty and gets only the scheme.
  EXPECT_EQ(column(kColumnUrl), (std::vector<std::string>{"http:", "http:"}));
}

TEST_F(ListingHarvestTest, ClosingMainWindowEndsTheHarvestAfterThePageInProgress) {
  for (int page = 1; page <= 3; ++page) servePage(pageUrl(page), listingPage({{"t", "//x/" + std::to_string(page)}}));
  ui.edits[EditBox::EndPage] = "3";
  source.holdAnswers = true;
  onParseClick(context);
  // The window is closed while page 1 is applied (during a box of its own,
  // say); page 2 has already come.
  ASSERT_TRUE(source.answer(1));
  ui.onMessageBox = [&] { ui.mainWindowOpen_ = false; };
  // "(" cannot compile, so applying page 1 raises the kBadPattern box, and the box's hook closes
  // the window.
  ui.edits[EditBox::PagePattern] = programText("(");  // page 1 gives the pattern box
  ASSERT_TRUE(source.answer(0));
  ui.pump();

  EXPECT_FALSE(harvestRunning(context));
  // Page 3, still in flight, is cancelled; page 2, which has already come, is dropped without
  // rows, and the status stays at page 1.
  EXPECT_EQ(source.cancelled, std::vector<std::string>{pageUrl(3)});
  EXPECT_TRUE(ui.rows.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{kBadPattern});
  EXPECT_EQ(utf8(ui.status[1]), "共3页数据，正在解析第1页数据！");
  // The button shows its idle label again, replacing the stop label it showed while running.
  EXPECT_EQ(utf8(ui.buttons[Button::Parse]), "解析页面");
}

TEST_F(ListingHarvestTest, ClosingMainWindowCancelsThePagesInFlightAndDropsThoseUnderWay) {
  for (int page = 1; page <= 5; ++page) servePage(pageUrl(page), listingPage({{"t", "//x/" + std::to_string(page)}}));
  ui.edits[EditBox::EndPage] = "5";
  // Three fetches at a time: applying page 1 frees a place, so page 4 is asked for.
  ui.concurrency = 3;
  source.holdAnswers = true;
  onParseClick(context);
  ASSERT_TRUE(source.answer(0));
  ui.pump();
  ASSERT_TRUE(source.answer(1));  // on its way to the window when it closes
  ui.mainWindowOpen_ = false;
  // The window closes after page 2's answer is posted: pages 3 and 4 are cancelled, page 2 is
  // dropped, and no kDone box comes.
  onHarvestWindowClosed(context);
  ui.pump();

  EXPECT_FALSE(harvestRunning(context));
  EXPECT_EQ(source.cancelled, (std::vector<std::string>{pageUrl(3), pageUrl(4)}));
  EXPECT_TRUE(source.waiting().empty());
  EXPECT_EQ(column(kColumnUrl), std::vector<std::string>{"http://x/1"});
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ListingHarvestTest, RowsAddedBetweenPagesAreKeptAndCounted) {
  servePage(pageUrl(1), listingPage({{"a", "//x/1.mp3"}}));
  servePage(pageUrl(2), listingPage({{"b", "//x/2.mp3"}}));
  ui.edits[EditBox::EndPage] = "2";
  source.holdAnswers = true;
  onParseClick(context);
  ASSERT_TRUE(source.answer(0));
  ui.pump();
  // The manual-add window appends a row while the harvest waits.
  const int row = ui.appendRow();
  // The manual row takes id "2", so page 2's row is numbered 3: ids follow the rows the list
  // holds.
  ui.setCell(row, kColumnId, "2");
  ui.setCell(row, kColumnTitle, "manual");
  ASSERT_TRUE(source.answer(1));
  ui.pump();

  EXPECT_FALSE(harvestRunning(context));
  EXPECT_EQ(column(kColumnId), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column(kColumnTitle), (std::vector<std::string>{"a", "manual", "b"}));
  EXPECT_EQ(state.currentRow, 2);
  EXPECT_EQ(utf8(ui.status[2]), "共3条解析数据！");
}

// Five pages, of which 2 and 4 cannot be fetched, come in the order of each
// case; the list, the boxes and the status texts are those of a harvest
// that fetches the pages one by one, and every box is shown after the rows
// of the pages before it and before those of the pages after it.
TEST_F(ListingHarvestTest, PagesComingInAnyOrderAreAppliedInPageOrder) {
  // Pages 1, 3 and 5 have one, three and five items; pages 2 and 4 are not served and give
  // kNoMatch.
  for (const int page : {1, 3, 5}) {
    std::vector<Item> items;
    for (int i = 1; i <= page; ++i) items.push_back({"p" + std::to_string(page) + "-" + std::to_string(i), "//x/a"});
    servePage(pageUrl(page), listingPage(items));
  }
  ui.edits[EditBox::EndPage] = "5";
  struct Outcome {
    std::vector<std::string> titles;
    std::vector<std::string> messages;
    std::vector<int> rowsAtEachBox;
    std::vector<std::string> pageStatus;  // every text of status part 1, in order
    int currentRow;
  };
  // Each run copies the pages into a fresh source and context, so fetch indices start at 0, and a
  // message-box hook records the row count as each box is shown.
  auto run = [&](int ahead, const std::vector<std::size_t>& order) {
    ui.rows.clear();
    ui.messages.clear();
    ui.statusLog = {};
    ui.concurrency = ahead;
    FakePageSource pagesOfRun;
    pagesOfRun.pages = source.pages;
    pagesOfRun.holdAnswers = true;
    HarvestContext c{ui, state, pagesOfRun};
    Outcome out;
    ui.onMessageBox = [&] { out.rowsAtEachBox.push_back(ui.rowCount()); };
    onParseClick(c);
    // Answers what has been asked for in the case's order, as far as it has
    // been asked for, running the window's events after each answer.
    std::size_t answered = 0;
    // Sweeps the order again and again: answer returns false for a fetch already answered, and
    // fetches not yet asked for are skipped until freed places let them be asked for.
    while (answered < 5) {
      for (const std::size_t page : order) {
        if (page < pagesOfRun.fetched.size() && pagesOfRun.answer(page)) {
          ++answered;
          ui.pump();
        }
      }
    }
    EXPECT_FALSE(harvestRunning(c));
    out.titles = column(kColumnTitle);
    out.messages = messages();
    for (const std::string& text : ui.statusLog[1]) out.pageStatus.push_back(utf8(text));
    out.currentRow = state.currentRow;
    return out;
  };

  // The page-by-page run that every case must match: its boxes come after 1, 4 and 9 rows.
  const Outcome oneByOne = run(1, {0, 1, 2, 3, 4});
  EXPECT_EQ(oneByOne.messages, (std::vector<std::string>{kNoMatch, kNoMatch, kDone}));
  EXPECT_EQ(oneByOne.rowsAtEachBox, (std::vector<int>{1, 4, 9}));
  EXPECT_EQ(oneByOne.titles.size(), 9u);
  EXPECT_EQ(oneByOne.titles.front(), "p1-1");
  EXPECT_EQ(oneByOne.titles.back(), "p5-5");
  EXPECT_EQ(oneByOne.pageStatus,
            (std::vector<std::string>{"共5页数据，正在解析第1页数据！", "共5页数据，正在解析第2页数据！",
                                      "共5页数据，正在解析第3页数据！", "共5页数据，正在解析第4页数据！",
                                      "共5页数据，正在解析第5页数据！", "共5页数据，已全部解析完成！"}));

  struct Case {
    const char* name;
    int ahead;
    std::vector<std::size_t> order;  // of the fetches, 0-based in page order
  };
  // ahead is the concurrency; order lists fetch indices, which match page order here.
  const Case cases[] = {
      {"in order, all at once", 5, {0, 1, 2, 3, 4}},
      {"last first", 5, {4, 3, 2, 1, 0}},
      {"interleaved, three ahead", 3, {2, 0, 1, 4, 3}},
      {"the failing pages last", 4, {0, 2, 4, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run(c.ahead, c.order);
    EXPECT_EQ(out.titles, oneByOne.titles);
    EXPECT_EQ(out.messages, oneByOne.messages);
    EXPECT_EQ(out.rowsAtEachBox, oneByOne.rowsAtEachBox);
    EXPECT_EQ(out.pageStatus, oneByOne.pageStatus);
    EXPECT_EQ(out.currentRow, oneByOne.currentRow);
  }
}

// Pages that have all come are still applied one per event, so the window
// takes input between them.
TEST_F(ListingHarvestTest, EachPageIsAppliedInAnEventOfItsOwn) {
  for (int page = 1; page <= 3; ++page) servePage(pageUrl(page), listingPage({{"a", "//x/a"}, {"b", "//x/b"}}));
  ui.edits[EditBox::EndPage] = "3";
  source.holdAnswers = true;
  onParseClick(context);
  for (const std::size_t fetch : {2u, 1u, 0u}) ASSERT_TRUE(source.answer(fetch));
  // pump(1) runs at most one posted event and returns how many ran.
  std::vector<int> rowsAfterEachEvent;
  while (ui.pump(1) == 1) rowsAfterEachEvent.push_back(ui.rowCount());
  // Pages 3 and 2 arrive to wait; page 1 arrives and is applied, then 2, then 3.
  EXPECT_EQ(rowsAfterEachEvent, (std::vector<int>{0, 0, 2, 4, 6}));
  EXPECT_FALSE(harvestRunning(context));
}

TEST_F(ListingHarvestTest, AtMostTheSetNumberOfPagesAreOnTheirWay) {
  ui.edits[EditBox::EndPage] = "6";
  ui.concurrency = 2;
  source.holdAnswers = true;
  onParseClick(context);
  // With two places, only pages 1 and 2 are asked for at the click.
  EXPECT_EQ(fetched, (std::vector<std::string>{pageUrl(1), pageUrl(2)}));
  // Page 2 has come, but page 1 holds the window's place: nothing more is asked.
  ASSERT_TRUE(source.answer(1));
  ui.pump();
  EXPECT_EQ(fetched.size(), 2u);
  ASSERT_TRUE(source.answer(0));
  ui.pump();
  // Applying page 1 and then the waiting page 2 frees two places, so pages 3 and 4 are asked for.
  EXPECT_EQ(fetched, (std::vector<std::string>{pageUrl(1), pageUrl(2), pageUrl(3), pageUrl(4)}));
  // waiting() lists the fetches not yet answered: indices 2 and 3.
  EXPECT_EQ(source.waiting(), (std::vector<std::size_t>{2, 3}));
}

TEST_F(ListingHarvestTest, TheWholeRangeOfPageNumbersIsAskedForAPageAtATime) {
  // The whole int32 range is 4294967296 pages, one more than an unsigned 32-bit count can hold.
  ui.edits[EditBox::StartPage] = "-2147483648";
  ui.edits[EditBox::EndPage] = "2147483647";
  source.holdAnswers = true;
  onParseClick(context);
  EXPECT_EQ(fetched.size(), static_cast<std::size_t>(kDefaultConcurrentTransfers));
  ASSERT_TRUE(source.answer(0));
  ui.pump();
  EXPECT_EQ(utf8(ui.status[1]), "共4294967296页数据，正在解析第-2147483648页数据！");
  // Applying the first page frees one place, so the latest fetch is the start plus
  // kDefaultConcurrentTransfers.
  EXPECT_EQ(fetched.back(), pageUrl(-2147483648 + kDefaultConcurrentTransfers));
  // A click while the harvest is running stops it.
  onParseClick(context);
  EXPECT_EQ(utf8(ui.status[1]), "共4294967296页数据，已停止解析！");
}

TEST_F(ListingHarvestTest, TheStopClickEndsTheHarvestAndKeepsTheRowsSoFar) {
  for (int page = 1; page <= 5; ++page) servePage(pageUrl(page), listingPage({{"t", "//x/" + std::to_string(page)}}));
  ui.edits[EditBox::EndPage] = "5";
  ui.concurrency = 3;
  source.holdAnswers = true;
  onParseClick(context);
  EXPECT_EQ(utf8(ui.buttons[Button::Parse]), "停止");
  ASSERT_TRUE(source.answer(0));
  ui.pump();
  ASSERT_TRUE(source.answer(1));  // page 2 is on its way to the window as the user clicks
  // Stop click: page 2's posted answer is dropped, and the in-flight pages 3 and 4 are cancelled.
  onParseClick(context);
  ui.pump();

  EXPECT_FALSE(harvestRunning(context));
  EXPECT_EQ(utf8(ui.buttons[Button::Parse]), "解析页面");
  EXPECT_EQ(utf8(ui.status[1]), "共5页数据，已停止解析！");
  EXPECT_EQ(utf8(ui.status[2]), "已解析1条数据！");
  EXPECT_EQ(column(kColumnUrl), std::vector<std::string>{"http://x/1"});
  EXPECT_EQ(source.cancelled, (std::vector<std::string>{pageUrl(3), pageUrl(4)}));
  EXPECT_TRUE(ui.messages.empty());

  // The next click starts afresh; the pages of the stopped harvest stay away.
  source.holdAnswers = false;
  ui.edits[EditBox::EndPage] = "1";
  // The new harvest fetches page 1 again and shows only its own row.
  harvest();
  EXPECT_EQ(column(kColumnUrl), std::vector<std::string>{"http://x/1"});
  EXPECT_EQ(messages(), std::vector<std::string>{kDone});
}

TEST_F(ListingHarvestTest, AStoppedHarvestsLateAnswerDoesNotReachTheNextOne) {
  servePage(pageUrl(1), listingPage({{"old", "//x/old"}}));
  servePage(pageUrl(2), listingPage({{"new", "//x/new"}}));
  ui.edits[EditBox::EndPage] = "1";
  source.holdAnswers = true;
  onParseClick(context);
  // Page 1's answer is posted before the stop and runs only while the next harvest, whose only
  // fetch is index 1, is pumped.
  ASSERT_TRUE(source.answer(0));  // posted, not yet run
  onParseClick(context);          // stop
  ui.edits[EditBox::StartPage] = "2";
  ui.edits[EditBox::EndPage] = "2";
  onParseClick(context);  // a new harvest, page 2
  ASSERT_TRUE(source.answer(1));
  ASSERT_TRUE(pumpUntilHarvestEnds(context));

  EXPECT_EQ(column(kColumnTitle), std::vector<std::string>{"new"});
  EXPECT_EQ(messages(), std::vector<std::string>{kDone});
}

// A box is modal, but its event loop still runs the window's events; a page
// coming meanwhile must wait for the box, as it would in a page-by-page run.
TEST_F(ListingHarvestTest, APageComingWhileABoxIsUpWaitsForTheBox) {
  servePage(pageUrl(2), listingPage({{"b", "//x/2.mp3"}}));
  ui.edits[EditBox::EndPage] = "2";
  source.holdAnswers = true;
  onParseClick(context);
  int rowsWhileTheBoxWasUp = -1;
  ui.onMessageBox = [&] {
    // The hook runs for each box; this check makes it act only for the first box, page 1's
    // kNoMatch.
    if (rowsWhileTheBoxWasUp >= 0) return;
    // Page 2 is answered and pumped from inside the box, as a modal loop would do.
    ASSERT_TRUE(source.answer(1));
    ui.pump();
    rowsWhileTheBoxWasUp = ui.rowCount();
  };
  ASSERT_TRUE(source.answer(0));
  ASSERT_TRUE(pumpUntilHarvestEnds(context));

  // No rows while page 1's box was up: page 2 was held until the box closed.
  EXPECT_EQ(rowsWhileTheBoxWasUp, 0);
  EXPECT_EQ(column(kColumnTitle), std::vector<std::string>{"b"});
  EXPECT_EQ(messages(), (std::vector<std::string>{kNoMatch, kDone}));
}

}  // namespace
}  // namespace sfx::test
