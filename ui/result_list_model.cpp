/*
 * A Qt table model of result rows. Each row holds three text cells, a progress record whose texts
 * fill the remaining columns, a tooltip, a file path and a source page, all under a RowKey from an
 * ever-increasing counter. Every setter checks that the row exists, does nothing when the value is
 * unchanged, and otherwise emits dataChanged with only the roles the change touches. Rows are only
 * appended, with growing keys, and erasing keeps the order, so rows_ stays sorted by key for
 * rowOfKey's binary search. The auditioned row is held as a key, so deleting rows above it does
 * not move it.
 */
#include "ui/result_list_model.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ui/qt_text.h"
#include "ui/reason_words.h"

namespace sfx {
namespace {

// Qt numbers rows with int; a row past that could not be addressed.
constexpr std::size_t kMaxRows = static_cast<std::size_t>(std::numeric_limits<int>::max());

// Inclusive range of row indexes, removed with a single begin/endRemoveRows pair.
struct RowRange {
  int first;
  int last;
};

// Sorted, without duplicates or rows outside 0..count-1, joined into ranges.
std::vector<RowRange> rangesOf(std::vector<int> rows, int count) {
  // Sorting brings duplicates and neighbours together. E.g. {5,3,4,4,9,-1} with count 8 becomes
  // {-1,3,4,4,5,9}; -1 and 9 are dropped and the rest joins into the range 3..5.
  std::sort(rows.begin(), rows.end());
  std::vector<RowRange> ranges;
  for (const int row : rows) {
    if (row < 0 || row >= count) continue;
    // "<= last + 1" lets a duplicate (row == last) and a neighbour (last + 1) both extend the
    // range.
    if (!ranges.empty() && row <= ranges.back().last + 1) {
      ranges.back().last = row;
    } else {
      ranges.push_back({row, row});
    }
  }
  return ranges;
}

// UTF-8 titles, one per column, turned into QString by headerData.
const char* const kColumnTitles[kListColumnCount] = {"ID", "文件名", "下载链接", "下载进度", "下载速度", "下载状态"};

}  // namespace

int ResultListModel::appendRow() {
  // -1 once the count reaches int's maximum, since such a row could not be addressed.
  if (rows_.size() >= kMaxRows) return -1;
  const int row = static_cast<int>(rows_.size());
  beginInsertRows({}, row, row);
  // The post-increment gives every row a key larger than all earlier ones, even after clear, so a
  // key is never given twice.
  rows_.push_back(Row{nextKey_++, {}, {}, {}, {}, {}});
  endInsertRows();
  return row;
}

// auditionKey_ and nextKey_ are left as they are; since keys are never reused, the old audition
// key matches no later row.
void ResultListModel::clear() {
  beginResetModel();
  // Swap rather than clear, so that the memory of a long list is given back.
  std::vector<Row>().swap(rows_);
  endResetModel();
}

void ResultListModel::removeRows(std::vector<int> rows) {
  const std::vector<RowRange> ranges = rangesOf(std::move(rows), rowCount());
  if (ranges.empty()) return;
  // From the end, so that the ranges still to go keep their positions.
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    beginRemoveRows({}, range->first, range->last);
    // The end iterator is last + 1 because the range is inclusive.
    rows_.erase(rows_.begin() + range->first, rows_.begin() + range->last + 1);
    endRemoveRows();
  }
}

// Row-only checks pass column 0.
bool ResultListModel::exists(int row, int column) const {
  return row >= 0 && static_cast<std::size_t>(row) < rows_.size() && column >= 0 && column < kListColumnCount;
}

void ResultListModel::setCell(int row, int column, std::string_view text) {
  // Columns from kTextColumnCount on are derived from the progress, so writes to them are ignored.
  if (!exists(row, column) || column >= kTextColumnCount) return;
  std::string& cell = rows_[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
  if (cell == text) return;
  cell.assign(text);
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

std::string ResultListModel::cell(int row, int column) const {
  if (!exists(row, column)) return {};
  const Row& cells = rows_[static_cast<std::size_t>(row)];
  if (column < kTextColumnCount) return cells.texts[static_cast<std::size_t>(column)];
  return shownProgressText(cells, column);
}

std::string ResultListModel::shownProgressText(const Row& row, int column) const {
  // A row whose progress is under way shows its own state even while it is the audition row; 试听
  // appears only when it is idle.
  if (column == kColumnState && row.key == auditionKey_ && !underWay(row.progress.state))
    return std::string(kAuditionWord);
  return progressCellText(row.progress, column);
}

// An index that does not exist gives kNoRow and clears the audition.
void ResultListModel::setAuditionRow(int row) {
  const RowKey key = exists(row, 0) ? rows_[static_cast<std::size_t>(row)].key : kNoRow;
  const RowKey before = std::exchange(auditionKey_, key);
  // The old and the new row both repaint their state cell; kNoRow, or a key whose row has been
  // deleted, is skipped.
  for (const RowKey changed : {before, key}) {
    if (const int shown = rowOfKey(changed); changed != kNoRow && shown >= 0) {
      emit dataChanged(index(shown, kColumnState), index(shown, kColumnState), {Qt::DisplayRole});
    }
  }
}

void ResultListModel::setProgress(int row, const RowProgress& progress) {
  if (!exists(row, 0)) return;
  RowProgress& kept = rows_[static_cast<std::size_t>(row)].progress;
  if (kept == progress) return;
  // Compared before the assignment, which overwrites kept.
  const bool reasonChanged = kept.reason != progress.reason;
  kept = progress;
  // Repaints the cells from kColumnProgress to kColumnState and tells drawing views that the
  // RowProgress changed.
  emit dataChanged(index(row, kColumnProgress), index(row, kColumnState), {Qt::DisplayRole, kRowProgressRole});
  // The reason is the whole row's tooltip.
  if (reasonChanged) emit dataChanged(index(row, 0), index(row, kListColumnCount - 1), {Qt::ToolTipRole});
}

RowProgress ResultListModel::progress(int row) const {
  return exists(row, 0) ? rows_[static_cast<std::size_t>(row)].progress : RowProgress{};
}

void ResultListModel::setToolTip(int row, std::string_view text) {
  if (!exists(row, 0)) return;
  std::string& toolTip = rows_[static_cast<std::size_t>(row)].toolTip;
  if (toolTip == text) return;
  toolTip.assign(text);
  // data() gives the tooltip for every column, so the whole row is announced.
  emit dataChanged(index(row, 0), index(row, kListColumnCount - 1), {Qt::ToolTipRole});
}

std::string ResultListModel::toolTip(int row) const {
  return exists(row, 0) ? rows_[static_cast<std::size_t>(row)].toolTip : std::string();
}

void ResultListModel::setFilePath(int row, std::string_view path) {
  if (!exists(row, 0)) return;
  std::string& filePath = rows_[static_cast<std::size_t>(row)].filePath;
  if (filePath == path) return;
  filePath.assign(path);
  // Nothing shows it; whoever keeps the row hears of it.
  emit dataChanged(index(row, 0), index(row, 0), {kRowFilePathRole});
}

std::string ResultListModel::filePath(int row) const {
  return exists(row, 0) ? rows_[static_cast<std::size_t>(row)].filePath : std::string();
}

void ResultListModel::setSourcePage(int row, std::string_view url) {
  if (!exists(row, 0)) return;
  std::string& page = rows_[static_cast<std::size_t>(row)].sourcePage;
  if (page == url) return;
  page.assign(url);
  // No role changes what the view shows; the record keeps the row again.
  emit dataChanged(index(row, 0), index(row, 0), {Qt::UserRole});
}

std::string ResultListModel::sourcePage(int row) const {
  return exists(row, 0) ? rows_[static_cast<std::size_t>(row)].sourcePage : std::string();
}

RowKey ResultListModel::key(int row) const {
  return exists(row, 0) ? rows_[static_cast<std::size_t>(row)].key : kNoRow;
}

// Binary search by key, valid because rows_ is sorted by key; -1 when no row holds the key, e.g.
// after it was deleted or cleared.
int ResultListModel::rowOfKey(RowKey key) const {
  const auto found =
      std::lower_bound(rows_.begin(), rows_.end(), key, [](const Row& row, RowKey sought) { return row.key < sought; });
  if (found == rows_.end() || found->key != key) return -1;
  return static_cast<int>(found - rows_.begin());
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kListColumnCount; }

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !exists(index.row(), index.column())) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() < kTextColumnCount) return toQString(row.texts[static_cast<std::size_t>(index.column())]);
      return toQString(shownProgressText(row, index.column()));
    case kRowProgressRole:
      return QVariant::fromValue(row.progress);
    case Qt::ToolTipRole: {
      const std::string& text =
          row.progress.reason.code != ReasonCode::None ? reasonWords(row.progress.reason) : row.toolTip;
      // An empty text gives a null QVariant, so the view shows no tooltip.
      return text.empty() ? QVariant() : QVariant(toQString(text));
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kColumnTitles[section]);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Rows are enabled and selectable, so the view's row selection works.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // never editable in place
}

}  // namespace sfx
