/*
 * Runs one pattern over one GB18030 subject by converting both to UTF-8, searching with a
 * Pcre2Regex taken from a PatternCache, and keeping the match spans as offsets into the UTF-8
 * subject. Every later read converts the spanned UTF-8 bytes back to GB18030. Each create() first
 * drops the previous matches, so after a failed create every reader answers empty or 0. Positions
 * given to callers are found by searching the GB18030 subject for the returned text, not by
 * translating the spans.
 */
#include "harvest/regex_object.h"

#include "platform/encoding.h"
#include "text/text_search.h"
#include "text/utf8.h"

namespace sfx {
namespace {

// Built once in program text, the same encoding the patterns arrive in, so replaceText can find
// the marker in them.
const std::string& quoteMarkerText() {
  static const std::string marker = programText("#引号");
  return marker;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appends `replacement` for one match with its "$" forms expanded the way
// JavaScript's String.prototype.replace does.
void appendExpanded(std::string& out, std::string_view replacement, std::string_view subject, const MatchList& matches,
                    std::size_t match) {
  const GroupSpan& whole = matches.group(match, 0);
  // Group 0 is the whole match, so this is the number of capturing groups that $n may name.
  const std::size_t groups = matches.groupsPerMatch - 1;
  auto appendGroup = [&](std::size_t g) {
    const GroupSpan& span = matches.group(match, g);
    if (span.isSet()) out.append(subject.substr(span.begin, span.length()));
  };

  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    // A lone '$' at the very end, like any byte other than '$', is copied as it is.
    if (c != '$' || i + 1 == replacement.size()) {
      out.push_back(c);
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out.push_back('$');
      ++i;
    } else if (next == '&') {
      appendGroup(0);
      ++i;
    } else if (next == '`') {
      // $` is everything before this match and $' everything after it, both taken from the whole
      // subject rather than from the previous match.
      out.append(subject.substr(0, whole.begin));
      ++i;
    } else if (next == '\'') {
      out.append(subject.substr(whole.end));
      ++i;
    } else if (isDigit(next)) {
      // Two digits naming an existing group win over one: "$10" is group 10
      // when there is one, else group 1 followed by "0".
      const std::size_t one = static_cast<std::size_t>(next - '0');
      const bool hasSecond = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
      const std::size_t two = hasSecond ? one * 10 + static_cast<std::size_t>(replacement[i + 2] - '0') : 0;
      // "$01" names group 1 through the two-digit test, while "$0" alone fails both tests, so '$'
      // is written and the '0' is copied on the next pass.
      if (hasSecond && two >= 1 && two <= groups) {
        appendGroup(two);
        i += 2;
      } else if (one >= 1 && one <= groups) {
        appendGroup(one);
        ++i;
      } else {
        out.push_back('$');
      }
    } else {
      // Any other byte after '$' leaves the '$' literal; that byte is copied on the next pass.
      out.push_back('$');
    }
  }
}

}  // namespace

bool RegexObject::create(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiLine,
                         bool globalMatch, bool quoteMarker) {
  // A throwaway cache, so this overload compiles on every call and keeps nothing.
  PatternCache once;
  return create(once, pattern, subject, caseSensitive, multiLine, globalMatch, quoteMarker);
}

bool RegexObject::create(PatternCache& cache, std::string_view pattern, std::string_view subject, bool caseSensitive,
                         bool multiLine, bool globalMatch, bool quoteMarker) {
  // Dropped first, so each early return of false leaves matchCount at 0 and every reader empty.
  matches_.reset();
  ignoreCase_ = !caseSensitive;
  // The cache sees the pattern with its markers already replaced, so a "#引号" and a typed double
  // quote give the same compilation.
  pattern_ = quoteMarker ? replaceText(pattern, quoteMarkerText(), "\"") : std::string(pattern);
  subject_ = std::string(subject);
  utf8Subject_.clear();

  // caseSensitive is inverted here and also kept in ignoreCase_, because positionOf's search must
  // fold case the same way.
  const Pcre2Regex* regex = cache.compiled(*pattern_, RegexOptions{.ignoreCase = ignoreCase_, .multiLine = multiLine});
  if (regex == nullptr || !regex->ok()) return false;

  ConvertResult utf8Subject = gb18030ToUtf8(subject_);
  if (utf8Subject.error != ConvertError::Ok) return false;
  utf8Subject_ = std::move(utf8Subject.text);

  MatchList found = regex->findMatches(utf8Subject_, globalMatch ? MatchScope::All : MatchScope::First);
  // A failed search returns false just as a rejected pattern does, so callers cannot tell the two
  // apart.
  if (found.error != RegexError::Ok) return false;
  matches_ = std::move(found);
  return true;
}

std::string RegexObject::getPattern() const { return pattern_.value_or(std::string()); }

std::string RegexObject::replaceMatches(std::string_view replacement) const {
  if (!matches_) return {};
  const ConvertResult utf8Replacement = gb18030ToUtf8(replacement);
  if (utf8Replacement.error != ConvertError::Ok) return {};

  std::string out;
  std::size_t copied = 0;
  // Copies the unmatched bytes since the previous match, then this match's expansion.
  for (std::size_t m = 0; m < matches_->count(); ++m) {
    const GroupSpan& whole = matches_->group(m, 0);
    out.append(utf8Subject_, copied, whole.begin - copied);
    appendExpanded(out, utf8Replacement.text, utf8Subject_, *matches_, m);
    copied = whole.end;
  }
  out.append(utf8Subject_, copied);
  // Built entirely in UTF-8 and converted back to program text in one step.
  return utf8ToGb18030(out).text;
}

std::int32_t RegexObject::matchCount() const { return matches_ ? static_cast<std::int32_t>(matches_->count()) : 0; }

std::string RegexObject::matchText(std::int32_t match, std::int32_t* outPosition) const {
  if (!hasMatch(match)) {
    // -2 is the same value the header gives for text not found.
    if (outPosition) *outPosition = -2;
    return {};
  }
  // Match numbers are 1-based for callers and 0-based in the MatchList, hence match - 1.
  std::string text = subjectPart(matches_->group(static_cast<std::size_t>(match - 1), 0));
  if (outPosition) *outPosition = positionOf(text, match);
  return text;
}

std::string RegexObject::subMatchText(std::int32_t match, std::int32_t group, std::int32_t* outPosition) const {
  // Group 0 is refused here, since matchText reads the whole match; a group past the pattern's
  // count also gives empty text.
  if (!hasMatch(match) || group < 1 || static_cast<std::size_t>(group) >= matches_->groupsPerMatch) {
    if (outPosition) *outPosition = -2;
    return {};
  }
  std::string text = subjectPart(matches_->group(static_cast<std::size_t>(match - 1), static_cast<std::size_t>(group)));
  if (outPosition) *outPosition = positionOf(text, match);
  return text;
}

std::int32_t RegexObject::subMatchCount() const {
  // 0 without a match even when the pattern has groups, because the group count is read from the
  // match list.
  if (!hasMatch(1)) return 0;
  return static_cast<std::int32_t>(matches_->groupsPerMatch - 1);
}

bool RegexObject::hasMatch(std::int32_t match) const {
  return matches_ && match >= 1 && static_cast<std::size_t>(match) <= matches_->count();
}

std::string RegexObject::subjectPart(const GroupSpan& span) const {
  // A group that took no part in the match has an unset span and reads as empty, like an empty
  // capture.
  if (!span.isSet()) return {};
  return utf8ToGb18030(std::string_view(utf8Subject_).substr(span.begin, span.length())).text;
}

// The text is looked for in the subject from the match's start, counted in
// UTF-16 units and used as a 1-based byte position: a character never takes
// fewer GB18030 bytes than UTF-16 units, so the search never starts after the
// match.
std::int32_t RegexObject::positionOf(std::string_view text, std::int32_t match) const {
  const GroupSpan& whole = matches_->group(static_cast<std::size_t>(match - 1), 0);
  // After two Chinese characters, whole.begin is 6 UTF-8 bytes and firstIndex is 2, while the
  // match sits at GB18030 byte 5 (1-based), so the search starts three bytes early.
  const std::int32_t firstIndex = utf16Length(std::string_view(utf8Subject_).substr(0, whole.begin));
  // The 1-based result of findText becomes the 0-based offset the header describes.
  return findText(subject_, text, firstIndex, ignoreCase_) - 1;
}

}  // namespace sfx
