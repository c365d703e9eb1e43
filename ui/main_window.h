// MainWindow: the link, range and pattern boxes, the buttons, the result
// list, the status bar and the two timers of the download queue. The window
// only shows and forwards: every click, edit and tick leaves it as a signal,
// and the handlers reach the controls through the Toolkit.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>

#include "ports/toolkit.h"
#include "ui/result_list_view.h"

class QAction;
class QGroupBox;
class QHeaderView;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace sfx {

class IntegerTextValidator;
class ResultListModel;
class StatusBar;

// Texts the window opens with that the program's other parts own: the
// window shows them, it does not know what they mean.
struct MainWindowDefaults {
  QString pagePattern;     // 编辑框_页面正则
  QString pageNumberRule;  // 编辑框_页码正则
};

// The folder the program starts with: the user's home folder + "/Sounds/".
[[nodiscard]] QString defaultSaveFolder();

class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  // Client size: the layout's 822 x 633 less a window frame, and room for
  // every control with the status bar below the group box.
  static constexpr int kClientWidth = 816;
  static constexpr int kClientHeight = 604;

  explicit MainWindow(const MainWindowDefaults& defaults = {});
  ~MainWindow() override;

  [[nodiscard]] QLineEdit* edit(EditBox box) const;
  // A write by the program: raises no textEdited, and an integer box takes it as it is.
  void writeEdit(EditBox box, const QString& text);

  // 调节框_同时下载.
  [[nodiscard]] QSpinBox* concurrencyBox() const { return concurrencyBox_; }

  [[nodiscard]] ResultListModel& listModel() const { return *model_; }
  [[nodiscard]] QTableView* list() const { return list_; }
  [[nodiscard]] StatusBar* statusBar() const { return statusBar_; }
  [[nodiscard]] QTimer* timer(TimerId timer) const;
  // The list's context menu and its actions.
  [[nodiscard]] QMenu* rowMenu() const { return rowMenu_; }
  [[nodiscard]] QAction* rowAction(RowAction action) const;
  // Opens the context menu at `place`, a point of the list's viewport, once
  // the handlers have said which actions apply (rowMenuRequested).
  void showRowMenu(QPoint place);

  // The longest texts the queue writes into a column of the list.
  [[nodiscard]] static QStringList longestTexts(int column);

  // False once the user has closed the window, or asked to while a box was
  // up; it is then only hidden, so that a handler still running inside one
  // of its clicks can finish.
  [[nodiscard]] bool isOpen() const { return open_ && !closeAskedWhileBlocked_; }

 signals:
  void parseClicked();                     // 按钮_解析
  void endPageClicked();                   // 按钮_解析页码
  void downloadClicked();                  // 按钮_下载
  void retryClicked();                     // 按钮_重试
  void browseClicked();                    // 按钮_浏览
  void clearClicked();                     // 按钮_清空
  void manualAddClicked();                 // 按钮1
  void settingsClicked();                  // 按钮_设置
  void saveFolderEdited();                 // 编辑框_保存路径, by the user only
  void dispatchTick();                     // 时钟_下载
  void progressTick();                     // 时钟_下载进度
  void rowMenuRequested();                 // the list's context menu is about to open
  void rowActionChosen(RowAction action);  // from the context menu; Space, Esc and Delete from the keys too
  void rowDoubleClicked(int row);
  void closed();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls(const MainWindowDefaults& defaults);
  void createList(QGroupBox& group);
  void createRowMenu();
  void createControlsOfFreeSpace(QGroupBox& group);
  void sizeColumns(QHeaderView& columns);
  void setTabOrder();
  QLineEdit* addEdit(QWidget& parent, EditBox box, const char* name, const QString& text, QRect place);
  QPushButton* addButton(QWidget& parent, const char* name, const char* text, QRect place,
                         void (MainWindow::*clicked)());

  std::map<EditBox, QLineEdit*> edits_;
  std::map<EditBox, IntegerTextValidator*> integerBoxes_;
  ResultListModel* model_ = nullptr;
  ResultListView* list_ = nullptr;
  QMenu* rowMenu_ = nullptr;
  std::map<RowAction, QAction*> rowActions_;
  StatusBar* statusBar_ = nullptr;
  QSpinBox* concurrencyBox_ = nullptr;
  QTimer* dispatchTimer_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  bool open_ = true;
  // A close asked while a modal box blocked the window, which Qt drops: the
  // window closes as soon as the box has gone.
  bool closeAskedWhileBlocked_ = false;
};

}  // namespace sfx
