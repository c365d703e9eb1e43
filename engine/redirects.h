// How far the engine follows a server's redirects, for pages and files alike.
#pragma once

namespace sfx {

// Enough for any sane chain of moves and mirrors; a longer chain is a loop,
// which ends as an error rather than going round for ever.
inline constexpr long kMaxRedirects = 10;

}  // namespace sfx
