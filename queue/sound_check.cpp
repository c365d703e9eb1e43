#include "queue/sound_check.h"

#include "text/ascii.h"

namespace sfx {
namespace {

// The marks a page starts with, after blanks and a UTF-8 byte-order mark; no
// sound format's signature starts with "<".
bool startsLikeAPage(std::string_view start) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (start.substr(0, kByteOrderMark.size()) == kByteOrderMark) start.remove_prefix(kByteOrderMark.size());
  while (!start.empty() &&
         (start.front() == ' ' || start.front() == '\t' || start.front() == '\r' || start.front() == '\n')) {
    start.remove_prefix(1);
  }
  for (const std::string_view mark : {"<!doctype", "<html", "<head", "<body", "<?xml", "<!--"}) {
    if (startsWithNoCase(start, mark)) return true;
  }
  return false;
}

}  // namespace

FailureReason notASound(std::int64_t size, std::string_view start) {
  if (size == 0) return {ReasonCode::EmptyFile};
  if (startsLikeAPage(start)) return {ReasonCode::WebPage};
  return {};
}

}  // namespace sfx
