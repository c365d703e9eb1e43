// Keeps the list and the fields the user typed between runs: restores them
// at start-up and writes the list's changes to the record a moment after
// they happen (and everything at exit), so a crash loses at most that
// moment. Rows appended are written as rows appended; only a list emptied
// or cut is written whole.
#pragma once

#include <QObject>
#include <QTimer>
#include <set>

#include "ports/app_state.h"
#include "ports/download_record.h"
#include "ports/toolkit.h"

namespace sfx {

class ResultListModel;

class SessionKeeper final : public QObject {
 public:
  // All four must outlive the keeper.
  SessionKeeper(ResultListModel& list, Toolkit& ui, AppState& state, SessionRecord& record);

  // The kept fields into their boxes and the kept rows into the list, with
  // their saved files, and the status bar counts those there are. A row whose transfer
  // was running when the program stopped starts afresh.
  void restore();
  // Writes what has changed since the last write, and the fields.
  void flush();

 private:
  void rowsChanged(int first, int last);
  void schedule();

  ResultListModel& list_;
  Toolkit& ui_;
  AppState& state_;
  SessionRecord& record_;
  QTimer timer_;
  bool restoring_ = false;
  bool whole_ = false;     // rows went: the list is written whole
  int appendedFrom_ = -1;  // rows from here on are new since the last write
  std::set<int> changed_;  // rows before those, changed since the last write
};

}  // namespace sfx
