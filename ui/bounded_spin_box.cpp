#include "ui/bounded_spin_box.h"

#include <algorithm>

namespace sfx {
namespace {

// More digits than any range of this program needs: a longer number is no
// slip of the finger.
constexpr qsizetype kMaxDigits = 6;

bool isDigits(const QString& text) {
  if (text.isEmpty() || text.size() > kMaxDigits) return false;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

}  // namespace

// Digits past the range are kept while typing, to be brought into it
// when the box is left or Enter is pressed (fixup).
QValidator::State BoundedSpinBox::validate(QString& input, int& pos) const {
  if (isDigits(input) && input.toInt() > maximum()) return QValidator::Intermediate;
  return QSpinBox::validate(input, pos);
}

void BoundedSpinBox::fixup(QString& input) const {
  if (isDigits(input)) {
    input = QString::number(std::clamp(input.toInt(), minimum(), maximum()));
    return;
  }
  QSpinBox::fixup(input);
}

}  // namespace sfx
