/*
 * Paints the progress cell of a row that is downloading and whose total is known as a progress
 * bar, using the style, with the cell's own text on the bar. barValue makes that choice, and paint
 * falls back to the plain styled drawing whenever it returns none.
 */
#include "ui/progress_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>

#include "ports/toolkit.h"
#include "ui/result_list_model.h"

namespace sfx {
namespace {

// The bar's steps: a hundredth of a percent, as the text shows it.
constexpr int kBarSteps = 10000;

}  // namespace

// Other columns are turned away first, then cells whose progress role holds no RowProgress, so a
// plain text cell never reaches percentage.
std::optional<double> ProgressDelegate::barValue(const QModelIndex& index) {
  if (index.column() != kColumnProgress) return std::nullopt;
  const QVariant value = index.data(kRowProgressRole);
  if (!value.canConvert<RowProgress>()) return std::nullopt;
  const RowProgress progress = value.value<RowProgress>();
  if (progress.state != RowState::Downloading || !progress.amount || !progress.amount->total) return std::nullopt;
  return std::clamp(percentage(progress.amount->done, *progress.amount->total), 0.0, 100.0);
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const std::optional<double> value = barValue(index);
  if (!value) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionProgressBar bar;
  bar.initFrom(option.widget);
  // Keeps a margin of one pixel inside the cell on every side.
  bar.rect = option.rect.adjusted(1, 1, -1, -1);
  bar.minimum = 0;
  bar.maximum = kBarSteps;
  // Scales the clamped percentage to kBarSteps with rounding: 42.37 percent gives lround(4237.0) =
  // 4237 of 10000.
  bar.progress = static_cast<int>(std::lround(*value / 100.0 * kBarSteps));
  bar.text = index.data().toString();
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  bar.state = option.state | QStyle::State_Horizontal;
  bar.palette = option.palette;
  const QWidget* widget = option.widget;
  // With no widget in the option, the application's style draws the bar.
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

}  // namespace sfx
