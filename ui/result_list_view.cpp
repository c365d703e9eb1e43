#include "ui/result_list_view.h"

#include <QKeyEvent>

namespace sfx {

ResultListView::ResultListView(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void ResultListView::keyPressEvent(QKeyEvent* event) {
  // Keys the window's actions take; Ctrl+Space still toggles a row's selection, as Qt has it.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Space:
        emit rowActionKeyed(RowAction::Audition);
        return;
      case Qt::Key_Escape:
        emit rowActionKeyed(RowAction::StopAudition);
        return;
      default:
        break;
    }
  }
  if (event->matches(QKeySequence::Delete)) {
    emit rowActionKeyed(RowAction::Delete);
    return;
  }
  // Qt moves only the focus there, leaving the selection where it was.
  if (event->modifiers() == Qt::ControlModifier && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
    if (model() != nullptr && model()->rowCount() > 0)
      goToRow(event->key() == Qt::Key_Home ? 0 : model()->rowCount() - 1);
    return;
  }
  QTableView::keyPressEvent(event);
}

void ResultListView::goToRow(int row) {
  const QModelIndex target = model()->index(row, 0);
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(target);
}

}  // namespace sfx
