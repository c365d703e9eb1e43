// The view of 超级列表框_解析列表: a table whose rows are selected several at
// once as in a file manager (Ctrl, Shift, Ctrl+A), and whose keys act on
// them: Space auditions the current row (or stops its sound), Esc stops the
// audition, Delete deletes the selection, and Ctrl+Home and Ctrl+End select
// the first and the last row.
#pragma once

#include <QTableView>

#include "ports/toolkit.h"

namespace sfx {

class ResultListView final : public QTableView {
  Q_OBJECT

 public:
  explicit ResultListView(QWidget* parent);

 signals:
  void rowActionKeyed(RowAction action);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Makes `row` the current row, selected alone, and shows it.
  void goToRow(int row);
};

}  // namespace sfx
