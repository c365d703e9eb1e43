// A spin box that takes a typed number past its range as the nearest end
// (17 in 1..16 gives 16), where QSpinBox refuses the key that crosses the
// end and keeps what was there ("1" of "17").
#pragma once

#include <QSpinBox>

namespace sfx {

class BoundedSpinBox final : public QSpinBox {
  Q_OBJECT

 public:
  using QSpinBox::QSpinBox;

 protected:
  [[nodiscard]] QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

}  // namespace sfx
