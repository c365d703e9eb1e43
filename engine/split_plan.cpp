/*
 * Decides whether a whole-file answer allows a split, cuts [0, total) into contiguous pieces, and
 * checks pieces a record hands back. restOf builds the Range a piece's request sends, and
 * answersRestOf checks the 206's Content-Range against that same span and the file's length.
 */
#include "engine/split_plan.h"

#include <algorithm>
#include <optional>

#include "engine/resume_plan.h"

namespace sfx {

bool splittable(const SplitOffer& offer, int connections, std::int64_t threshold) {
  return connections > 1 && offer.status == 200 && offer.length >= 0 && offer.length >= threshold &&
         offer.length >= connections && offer.acceptsRanges && offer.validated;
}

std::vector<PartPiece> splitPieces(std::int64_t total, int count) {
  std::vector<PartPiece> pieces;
  if (total <= 0 || count <= 0) return pieces;
  // Capping at total keeps every piece at least a byte: total 10, count 3 gives bounds 0, 3, 6,
  // 10.
  const std::int64_t n = std::min<std::int64_t>(count, total);
  for (std::int64_t i = 0; i < n; ++i) pieces.push_back({total * i / n, total * (i + 1) / n, 0});
  return pieces;
}

std::int64_t piecesDone(const std::vector<PartPiece>& pieces) {
  std::int64_t done = 0;
  for (const PartPiece& piece : pieces) done += piece.done;
  return done;
}

bool wellFormed(const std::vector<PartPiece>& pieces, std::int64_t total) {
  std::int64_t next = 0;
  for (const PartPiece& piece : pieces) {
    if (piece.first != next || piece.end <= piece.first || piece.done < 0 || piece.done > piece.end - piece.first) {
      return false;
    }
    next = piece.end;
  }
  // An empty list is refused even when total is 0.
  return !pieces.empty() && next == total;
}

std::string restOf(const PartPiece& piece) {
  // A piece [100, 200) with 30 done gives "130-199": the last byte is inclusive.
  return std::to_string(piece.first + piece.done) + "-" + std::to_string(piece.end - 1);
}

bool answersRestOf(std::string_view contentRange, const PartPiece& piece, std::int64_t total) {
  const std::optional<ContentRange> range = parseContentRange(contentRange);
  return range && range->first == piece.first + piece.done && range->last == piece.end - 1 && range->complete == total;
}

}  // namespace sfx
