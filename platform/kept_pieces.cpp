/*
 * Turns a split part file's pieces into the record's text and back. keptPieces writes each piece
 * as three decimal numbers joined by '-' and joins the pieces with ';'. piecesOfKept cuts the text
 * at each ';' and reads the three numbers of each part with takeNumber. One malformed piece
 * empties the whole result.
 */
#include "platform/kept_pieces.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace sfx {
namespace {

// A whole non-negative number up to `stop` (or the end); `text` then starts after it.
std::optional<std::int64_t> takeNumber(std::string_view& text, char stop) {
  // find gives npos when `stop` is absent, so min makes the number run to the end of the text.
  const std::size_t end = std::min(text.find(stop), text.size());
  std::int64_t value = 0;
  const auto [at, error] = std::from_chars(text.data(), text.data() + end, value);
  // Rejects text with no digits, with characters left before `stop`, a value out of range, or a
  // negative value.
  if (error != std::errc{} || at != text.data() + end || value < 0) return std::nullopt;
  // Skips the stop character too; min keeps this within the text when no stop was found.
  text.remove_prefix(std::min(end + 1, text.size()));
  return value;
}

}  // namespace

std::string keptPieces(const std::vector<PartPiece>& pieces) {
  std::string out;
  for (const PartPiece& piece : pieces) {
    if (!out.empty()) out += ';';
    out += std::to_string(piece.first) + "-" + std::to_string(piece.end) + "-" + std::to_string(piece.done);
  }
  return out;
}

std::vector<PartPiece> piecesOfKept(std::string_view kept) {
  std::vector<PartPiece> pieces;
  while (!kept.empty()) {
    std::string_view one = kept.substr(0, std::min(kept.find(';'), kept.size()));
    // Drops the piece and its ';'. A trailing ';' leaves nothing, so the loop ends.
    kept.remove_prefix(std::min(one.size() + 1, kept.size()));
    const std::optional<std::int64_t> first = takeNumber(one, '-');
    const std::optional<std::int64_t> end = takeNumber(one, '-');
    const std::optional<std::int64_t> done = takeNumber(one, ';');
    // "0-99-50" gives first 0, end 99, done 50. "0-x-50" fails on its second number.
    if (!first || !end || !done || !one.empty()) return {};
    pieces.push_back({*first, *end, *done});
  }
  return pieces;
}

}  // namespace sfx
