#include "engine/name_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/numbered_name.h"

namespace sfx {
namespace {

TEST(NameOrder, NamesMeetOnlyWithinTheirFamily) {
  const std::string longName(250, 'x');
  struct Case {
    const char* name;
    std::string a, b;
    bool meet;
  };
  const Case cases[] = {
      {"same name", "t.mp3", "t.mp3", true},
      {"a numbered form of the other", "t(1).mp3", "t.mp3", true},
      {"numbered twice", "t(1)(2).mp3", "t(3).mp3", true},
      {"letter case", "Rain.MP3", "rain.mp3", true},
      {"other stem", "t.mp3", "u.mp3", false},
      {"other extension", "t.mp3", "t.wav", false},
      {"no extension", "t", "t(2)", true},
      {"no extension against one", "t", "t.mp3", false},
      {"dots in the stem", "a.b.mp3", "a.b(1).mp3", true},
      {"not a number", "t(x).mp3", "t.mp3", false},
      {"empty brackets", "t().mp3", "t.mp3", false},
      {"number inside the stem", "t(1)a.mp3", "ta.mp3", false},
      {"non-ASCII letters compare exactly", "\xC3\x84.mp3", "\xC3\xA4.mp3", false},
      {"a long name meets any", longName + ".mp3", "t.mp3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = NameOrder::familyOf(c.a), b = NameOrder::familyOf(c.b);
    EXPECT_EQ(a.empty() || b.empty() || a == b, c.meet);
  }
}

// Every numbered form of a name stays in the name's family, unless
// numbering cuts it, which only a long name risks.
TEST(NameOrder, NumberedFormsKeepTheFamily) {
  for (const char* name : {"t.mp3", "t", "a.b.wav", "x(2).ogg", "(1)", ".mp3"}) {
    for (const int n : {1, 2, 10, kMaxNumberedNames - 1})
      EXPECT_EQ(NameOrder::familyOf(numberedName(name, n)), NameOrder::familyOf(name)) << name << " " << n;
  }
}

// The audition's cache and the save folder: a sound auditioned while a file
// of its name is fetched for a batch does not wait for it, nor it for the sound.
TEST(NameOrder, NamesInTwoFoldersNeverMeet) {
  NameOrder order;
  const NameOrder::Ticket saved = order.enter("t.mp3", "save/");
  const NameOrder::Ticket cached = order.enter("t.mp3", "cache/");
  const NameOrder::Ticket savedAgain = order.enter("t.mp3", "save/");
  EXPECT_TRUE(order.mayClaim(cached));
  EXPECT_FALSE(order.mayClaim(savedAgain));
  order.settle(saved);
  EXPECT_TRUE(order.mayClaim(savedAgain));
}

TEST(NameOrder, ATaskWaitsOnlyForEarlierUnsettledTasksOfItsFamily) {
  NameOrder order;
  const NameOrder::Ticket first = order.enter("t.mp3");
  const NameOrder::Ticket other = order.enter("u.mp3");
  const NameOrder::Ticket second = order.enter("T(1).mp3");
  const NameOrder::Ticket third = order.enter("t.mp3");

  EXPECT_TRUE(order.mayClaim(first));
  EXPECT_TRUE(order.mayClaim(other));
  EXPECT_FALSE(order.mayClaim(second));
  EXPECT_FALSE(order.mayClaim(third));

  order.settle(first);  // claimed, failed or stopped: the same for those behind
  EXPECT_TRUE(order.mayClaim(second));
  EXPECT_FALSE(order.mayClaim(third));
  order.settle(second);
  EXPECT_TRUE(order.mayClaim(third));
  order.settle(third);
  order.settle(third);  // twice does nothing
  EXPECT_TRUE(order.mayClaim(other));
}

TEST(NameOrder, ALongNameWaitsForAllAndAllWaitForIt) {
  NameOrder order;
  const NameOrder::Ticket shortBefore = order.enter("a.mp3");
  const NameOrder::Ticket longName = order.enter(std::string(252, 'y') + ".mp3");
  const NameOrder::Ticket shortAfter = order.enter("b.mp3");
  EXPECT_FALSE(order.mayClaim(longName));
  EXPECT_FALSE(order.mayClaim(shortAfter));
  order.settle(shortBefore);
  EXPECT_TRUE(order.mayClaim(longName));
  EXPECT_FALSE(order.mayClaim(shortAfter));
  order.settle(longName);
  EXPECT_TRUE(order.mayClaim(shortAfter));
}

}  // namespace
}  // namespace sfx
