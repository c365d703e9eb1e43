#include "engine/name_order.h"

#include <string>

#include "text/ascii.h"
#include "text/file_name_limit.h"
#include "text/numbered_name.h"

namespace sfx {
namespace {

// The longest "(n)" numbering puts into a name.
const std::size_t kLongestNumber = ("(" + std::to_string(kMaxNumberedNames - 1) + ")").size();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "t(1)(2)" gives "t": the stem every numbered form of a name goes back to.
std::string_view withoutNumbers(std::string_view stem) {
  for (;;) {
    if (stem.size() < 3 || stem.back() != ')') return stem;
    std::size_t open = stem.size() - 2;
    while (open > 0 && isDigit(stem[open])) --open;
    if (stem[open] != '(' || open == stem.size() - 2) return stem;
    stem = stem.substr(0, open);
  }
}

}  // namespace

std::string NameOrder::familyOf(std::string_view name) {
  if (name.size() + kLongestNumber > kMaxFileNameBytes) return {};
  // numberedName puts the number before the last ".", so the extension
  // stays and the stem grows.
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string family;
  // "/" cannot be part of a file name, so it cannot make two keys equal.
  for (const char c : withoutNumbers(stem)) family += foldAsciiCase(c);
  family += '/';
  for (const char c : extension) family += foldAsciiCase(c);
  return family;
}

NameOrder::Ticket NameOrder::enter(std::string_view name, std::string_view folder) {
  const Ticket ticket = next_++;
  unsettled_.emplace(ticket, Wanted{std::string(folder), familyOf(name)});
  return ticket;
}

bool NameOrder::mayClaim(Ticket ticket) const {
  const auto self = unsettled_.find(ticket);
  if (self == unsettled_.end()) return true;
  const Wanted& wanted = self->second;
  for (auto earlier = unsettled_.begin(); earlier != self; ++earlier) {
    const Wanted& other = earlier->second;
    if (other.folder != wanted.folder) continue;
    if (other.family.empty() || wanted.family.empty() || other.family == wanted.family) return false;
  }
  return true;
}

void NameOrder::settle(Ticket ticket) { unsettled_.erase(ticket); }

}  // namespace sfx
