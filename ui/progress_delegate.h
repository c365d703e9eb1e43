// Draws the 下载进度 cell of a row being fetched as a progress bar with its
// percentage on it; every other cell is drawn as text.
#pragma once

#include <QStyledItemDelegate>
#include <optional>

namespace sfx {

class ProgressDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The share of the bar a cell shows, 0..100: when its row is being
  // fetched (下载) and the file's length is known; none otherwise.
  [[nodiscard]] static std::optional<double> barValue(const QModelIndex& index);
};

}  // namespace sfx
