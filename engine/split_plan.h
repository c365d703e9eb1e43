// The rule of a file fetched in several byte ranges at once, pure: whether
// a server's answer lets the file be split, the pieces it is split into,
// what each piece's request asks, and whether a 206 brings exactly that.
// Nothing here touches a file, a clock or libcurl's handles, so the rule is
// tested as tables of cases (tests/engine/split_plan_test.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ports/download_record.h"

namespace sfx {

// What the first answer for a whole file says about it.
struct SplitOffer {
  long status = 0;
  std::int64_t length = -1;    // the announced length; -1: none
  bool acceptsRanges = false;  // "Accept-Ranges: bytes"
  bool validated = false;      // an ETag or a Last-Modified, which If-Range sends back
};

// A whole file's answer that lets the file be fetched in ranges at once:
// its length and validators.
struct SplitStart {
  std::int64_t total = 0;
  std::string etag, lastModified;
};

// A file is split when asked for more than one range and it is whole (200),
// at least `threshold` bytes long, and its server says it serves ranges of
// it and how to tell the same file again: a server that says none of this
// gets one connection, and a changed file can never mix with the old.
[[nodiscard]] bool splittable(const SplitOffer& offer, int connections, std::int64_t threshold);

// `count` pieces of nearly equal length covering [0, total), none empty.
[[nodiscard]] std::vector<PartPiece> splitPieces(std::int64_t total, int count);

// The bytes the pieces hold together.
[[nodiscard]] std::int64_t piecesDone(const std::vector<PartPiece>& pieces);

// Pieces a record may hand back: in order, without gap or overlap, covering
// [0, total), each within its own bounds. Anything else is not resumed.
[[nodiscard]] bool wellFormed(const std::vector<PartPiece>& pieces, std::int64_t total);

// "FIRST-LAST" of what `piece` still lacks, as libcurl's Range option takes it.
[[nodiscard]] std::string restOf(const PartPiece& piece);

// Whether a 206's Content-Range names exactly the rest of `piece` of a file
// of `total` bytes: its first and last byte and the file's length. Only then
// may its body land at the piece's offset.
[[nodiscard]] bool answersRestOf(std::string_view contentRange, const PartPiece& piece, std::int64_t total);

}  // namespace sfx
