// The rule of a split file as tables: which answers let a file be split,
// the pieces it is split into, the ranges they ask and which 206 answers
// are theirs, and which pieces a record may hand back.
#include "engine/split_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sfx {
namespace {

TEST(SplitPlan, OnlyALargeWholeFileWhoseServerServesRangesIsSplit) {
  // A length equal to this threshold splits, while 999 does not, so the limit is inclusive.
  constexpr std::int64_t kThreshold = 1000;
  struct Case {
    const char* name;
    // The offer's fields, as the case names show, are the status, the length (-1 for none),
    // whether Accept-Ranges was sent, and whether there is a validator.
    SplitOffer offer;
    int connections;
    bool expected;
  };
  // Only a 200 answer qualifies; a 206, which answers a resumed part, is never split again.
  const Case cases[] = {
      {"large, ranges, validator", {200, 1000, true, true}, 4, true},
      {"one connection asked for", {200, 1000, true, true}, 1, false},
      {"under the threshold", {200, 999, true, true}, 4, false},
      {"no length", {200, -1, true, true}, 4, false},
      {"no Accept-Ranges", {200, 5000, false, true}, 4, false},
      {"no validator to send as If-Range", {200, 5000, true, false}, 4, false},
      {"a resumed part's 206", {206, 5000, true, true}, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splittable(c.offer, c.connections, kThreshold), c.expected) << c.name;
  }
}

TEST(SplitPlan, PiecesCoverTheFileWithoutGapOrOverlap) {
  struct Case {
    std::int64_t total;
    int count;
    // Each piece is {first, end, done}, with end exclusive.
    std::vector<PartPiece> expected;
  };
  // A file of 10 bytes in 3 pieces gives 3, 3 and 4 bytes, so the last piece takes the remainder.
  // Two bytes in 4 pieces gives only two one-byte pieces. A zero length gives no pieces.
  const Case cases[] = {
      {100, 4, {{0, 25, 0}, {25, 50, 0}, {50, 75, 0}, {75, 100, 0}}},
      {10, 3, {{0, 3, 0}, {3, 6, 0}, {6, 10, 0}}},
      {2, 4, {{0, 1, 0}, {1, 2, 0}}},
      {0, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " in " + std::to_string(c.count));
    const std::vector<PartPiece> pieces = splitPieces(c.total, c.count);
    EXPECT_EQ(pieces, c.expected);
    // An empty list is never well formed (see the "none" case), so it is checked only when pieces
    // exist.
    if (!pieces.empty()) {
      EXPECT_TRUE(wellFormed(pieces, c.total));
    }
  }
}

TEST(SplitPlan, ARecordsPiecesAreResumedOnlyWhenTheyMakeTheFile) {
  struct Case {
    const char* name;
    std::vector<PartPiece> pieces;
    bool expected;
  };
  // A piece's done may be anything from 0 to end minus first; 51 written into a 50-byte piece is
  // refused.
  const Case cases[] = {
      {"whole, partly written", {{0, 50, 10}, {50, 100, 50}}, true},
      {"a gap", {{0, 40, 0}, {50, 100, 0}}, false},
      {"an overlap", {{0, 60, 0}, {50, 100, 0}}, false},
      {"short of the length", {{0, 50, 0}, {50, 90, 0}}, false},
      {"more written than the piece holds", {{0, 50, 51}, {50, 100, 0}}, false},
      {"none", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(wellFormed(c.pieces, 100), c.expected) << c.name;
}

TEST(SplitPlan, Only206OfExactlyThePiecesRestIsTaken) {
  // The rest starts at first plus done (100 + 30 = 130) and ends at end - 1 (199), since end is
  // exclusive.
  const PartPiece piece{100, 200, 30};  // asks for bytes 130-199 of 1000
  EXPECT_EQ(restOf(piece), "130-199");
  struct Case {
    const char* contentRange;
    bool expected;
  };
  // The start, the last byte and the total must all match exactly; a "*" total or a missing header
  // is refused.
  const Case cases[] = {
      {"bytes 130-199/1000", true},  {"bytes 131-199/1000", false},
      {"bytes 130-198/1000", false}, {"bytes 130-200/1000", false},
      {"bytes 130-199/1001", false}, {"bytes 130-199/*", false},
      {"bytes 0-999/1000", false},   {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(answersRestOf(c.contentRange, piece, 1000), c.expected) << c.contentRange;
}

}  // namespace
}  // namespace sfx
