// The rows of 超级列表框_解析列表: three cells of program text per row, the
// row's progress (whose texts the other three columns show), a key, a
// tooltip, the path of the row's saved file and the listing page it came from; and which row is auditioned. Rows are
// appended at the end and keys never given twice, so a row's key never names another row, and the keys of the rows are
// in increasing order whatever is deleted.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ports/toolkit.h"

Q_DECLARE_METATYPE(sfx::RowProgress)

namespace sfx {

// The row's RowProgress, for a view that draws more than the texts.
inline constexpr int kRowProgressRole = Qt::UserRole + 1;
// The role a change of the row's saved file is signalled with; no data has it.
inline constexpr int kRowFilePathRole = Qt::UserRole + 2;

class ResultListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Index of the new, empty row (the row count before the call), or -1.
  int appendRow();
  void clear();
  // Rows that do not exist are ignored; the others keep their keys.
  void removeRows(std::vector<int> rows);

  // As Toolkit::setCell and cellText: the progress columns are read only.
  void setCell(int row, int column, std::string_view text);
  [[nodiscard]] std::string cell(int row, int column) const;
  // Rows that do not exist: ignored on write, RowProgress{} on read.
  void setProgress(int row, const RowProgress& progress);
  [[nodiscard]] RowProgress progress(int row) const;
  void setToolTip(int row, std::string_view text);
  [[nodiscard]] std::string toolTip(int row) const;
  void setFilePath(int row, std::string_view path);
  [[nodiscard]] std::string filePath(int row) const;
  // Kept with the list (a change is announced, so the record keeps it too), never shown.
  void setSourcePage(int row, std::string_view url);
  [[nodiscard]] std::string sourcePage(int row) const;
  // The row whose 下载状态 reads 试听 (Toolkit::setAuditionRow); -1: none.
  void setAuditionRow(int row);
  [[nodiscard]] RowKey key(int row) const;
  [[nodiscard]] int rowOfKey(RowKey key) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    RowKey key;
    std::array<std::string, kTextColumnCount> texts;
    RowProgress progress;
    std::string toolTip;
    std::string filePath;
    std::string sourcePage;
  };

  [[nodiscard]] bool exists(int row, int column) const;
  // What a progress column shows: the progress's text, or 试听 in 下载状态 of the auditioned row.
  [[nodiscard]] std::string shownProgressText(const Row& row, int column) const;

  std::vector<Row> rows_;
  RowKey nextKey_ = kNoRow + 1;
  RowKey auditionKey_ = kNoRow;
};

}  // namespace sfx
