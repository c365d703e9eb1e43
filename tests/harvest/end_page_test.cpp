/*
 * Tests the end-page button, which fetches the page at the link box, reads the last page number
 * from the pager in it and writes that number to the end-page box. parseEndPage is checked on the
 * same texts for the number of pager matches. Pages are a one-item listing plus pager markup
 * served from the fixture's map, and held answers show that only the latest click's page is
 * applied and that closing the harvest window cancels a fetch on its way.
 */
#include "harvest/end_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/harvest/harvest_fixture.h"

namespace sfx::test {
namespace {

// A pager in the site's markup: the first page links, then optionally the
// ellipsis, the last page's link and the next-page link.
std::string pager(const std::string& lastPage, bool ellipsis = true, bool nextLink = true) {
  // Pages 1 to 3 are always linked, and the next-page link points to /p2.html whatever lastPage
  // is, so only its text marks it.
  std::string out =
      "<div class=\"pages\"><a href=\"/p1.html\">1</a><a href=\"/p2.html\">2</a>"
      "<a href=\"/p3.html\">3</a>";
  if (ellipsis) out += "<span class=\"ell\">...</span>";
  out += "<a href=\"/p" + lastPage + ".html\">" + lastPage + "</a>";
  if (nextLink) out += "<a href=\"/p2.html\">下一页</a>";
  return out + "</div>\n";
}

// Every '\n' of the assembled page becomes lineEnd, including those inside the given pagers, so
// "\r\n" gives CRLF line ends throughout.
std::string pageWith(const std::string& pagers, std::string_view lineEnd = "\n") {
  std::string page = "<html><body>\n" + listingPage({{"雷声", "//x/1.mp3"}}) + pagers + "</body></html>\n";
  std::string out;
  for (const char c : page) {
    if (c == '\n')
      out += lineEnd;
    else
      out += c;
  }
  return out;
}

using EndPageTest = HarvestFixture;

TEST_F(EndPageTest, EndBoxFromThePagerOfTheLinkedPage) {
  struct Case {
    const char* name;
    std::optional<std::string> page;  // UTF-8; none: unreachable
    const char* expectedEndBox;
    std::int32_t expectedCount;
  };
  // When no pager matches, the box gets "1" and the count is 0; with two pagers the count is 2 and
  // the box takes the last match, "12".
  const Case cases[] = {
      {"pager with an ellipsis", pageWith(pager("57")), "57", 1},
      {"CRLF line ends", pageWith(pager("57"), "\r\n"), "57", 1},
      {"pager in capitals",
       pageWith("<DIV><SPAN CLASS=\"ELL\">...</SPAN><A HREF=\"/p9.html\">9</A>"
                "<A HREF=\"/p2.html\">下一页</A></DIV>\n"),
       "9", 1},
      {"two pagers: the second wins", pageWith(pager("57") + pager("12")), "12", 2},
      {"no ellipsis", pageWith(pager("5", false)), "1", 0},
      {"no next-page link", pageWith(pager("5", true, false)), "1", 0},
      {"pager split over lines",
       pageWith("<span class=\"ell\">...</span>\n<a href=\"/p57.html\">57</a>"
                "<a href=\"/p2.html\">下一页</a></div>\n"),
       "1", 0},
      {"last link not a number", pageWith(pager("末页")), "末页", 1},
      {"unreachable page", std::nullopt, "1", 0},
  };
  for (const Case& c : cases) {
    // Clearing the map first makes the nullopt case unreachable, because a missing page answers
    // with the empty text.
    source.pages.clear();
    if (c.page) servePage(std::string(kDefaultLink), *c.page);
    ui.edits[EditBox::EndPage] = "99";
    clickEndPage();
    EXPECT_EQ(utf8(ui.edits[EditBox::EndPage]), c.expectedEndBox) << c.name;
    EXPECT_TRUE(ui.messages.empty()) << c.name;

    ui.edits[EditBox::EndPage] = "99";
    // parseEndPage gets the same page in program encoding, or the empty text for the unreachable
    // case, and must return the count of pager matches.
    EXPECT_EQ(parseEndPage(context, c.page ? programText(*c.page) : std::string()), c.expectedCount) << c.name;
  }
}

TEST_F(EndPageTest, ReadsTheLinkAsTypedWithTheFixedPattern) {
  const std::string link = "http://127.0.0.1:1/yinxiao/m101/zonghe_0_0_0_0_0_0_3.html";
  servePage(link, pageWith(pager("57")));
  ui.edits[EditBox::Link] = link;
  ui.edits[EditBox::PageVariable] = "0_0_3";
  // Whatever the page-number rule box holds has no effect.
  ui.edits[EditBox::PageNumberRule] = "(";
  ui.status[1] = "before";
  clickEndPage();

  // One fetch, of the link as typed: the page variable "0_0_3" is not replaced by a page number.
  EXPECT_EQ(fetched, std::vector<std::string>{link});
  EXPECT_EQ(ui.edits[EditBox::EndPage], "57");
  EXPECT_TRUE(ui.rows.empty());
  EXPECT_EQ(ui.status[1], "before");
  EXPECT_EQ(ui.edits[EditBox::PageNumberRule], "(");
}

TEST_F(EndPageTest, HostilePagerEndsInTheFailureMessage) {
  // One line of thousands of links after an ellipsis and no next-page link:
  // the two greedy runs of the pattern would backtrack over every pair.
  std::string line = "<span class=\"ell\">...</span>";
  for (int i = 0; i < 5000; ++i) line += "<a href=\"/p.html\">" + std::to_string(i) + "</a>";
  servePage(std::string(kDefaultLink), pageWith(line + "</div>\n"));
  clickEndPage();

  // The matcher giving up is reported with the same box as a pattern that fails to compile, and
  // the end-page box keeps "99".
  EXPECT_EQ(messages(), std::vector<std::string>{"正则创建失败，请检查正则表达式语句是否有误！|16|-"});
  EXPECT_EQ(ui.edits[EditBox::EndPage], "99");
}

TEST_F(EndPageTest, OnlyTheLatestClicksPageIsRead) {
  const std::string first = "http://127.0.0.1:1/first_0_0_1.html";
  const std::string second = "http://127.0.0.1:1/second_0_0_1.html";
  servePage(first, pageWith(pager("57")));
  servePage(second, pageWith(pager("12")));
  source.holdAnswers = true;
  ui.edits[EditBox::Link] = first;
  onEndPageClick(context);
  ASSERT_TRUE(source.answer(0));  // on its way to the window as the user clicks again
  ui.edits[EditBox::Link] = second;
  onEndPageClick(context);
  ui.pump();
  // Pumping runs the first click's posted answer, which the second click has superseded, so the
  // box is left untouched.
  EXPECT_EQ(ui.edits[EditBox::EndPage], "99") << "the first click's page was read";

  ASSERT_TRUE(source.answer(1));
  ui.pump();
  EXPECT_EQ(ui.edits[EditBox::EndPage], "12");
  EXPECT_FALSE(context.endPageRequest);
}

TEST_F(EndPageTest, ClosingTheWindowCancelsThePageOnItsWay) {
  servePage(std::string(kDefaultLink), pageWith(pager("57")));
  source.holdAnswers = true;
  onEndPageClick(context);
  // Closing cancels the held fetch; answer(0) then finds nothing to answer and returns false.
  onHarvestWindowClosed(context);
  EXPECT_EQ(source.cancelled, std::vector<std::string>{std::string(kDefaultLink)});
  EXPECT_FALSE(source.answer(0));
  ui.pump();
  EXPECT_EQ(ui.edits[EditBox::EndPage], "99");
}

}  // namespace
}  // namespace sfx::test
