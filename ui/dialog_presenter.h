// The program's modal dialogs and what it hands to the desktop, behind an
// interface so that tests record them instead of blocking on them or
// starting other programs. Texts are program texts (GB18030).
#pragma once

#include <string>
#include <string_view>

namespace sfx {

class DialogPresenter {
 public:
  virtual ~DialogPresenter() = default;

  // A box with one OK button, modal for the whole program; `flags` holds the
  // icon (0, 16, 48 or 64). Returns when the user has closed it.
  virtual void showMessage(std::string_view text, int flags, std::string_view title) = 0;

  // The folder browser, showing `instruction`. With `includeFiles` a file can
  // be chosen as well. Returns the chosen path without a trailing "/" (except
  // for the root, "/"), or the empty text on Cancel.
  virtual std::string browseFolder(std::string_view instruction, bool includeFiles) = 0;

  // Has the desktop open a file or folder with the user's program for it (a
  // folder in the file manager). False when the desktop would not.
  [[nodiscard]] virtual bool openWithDesktop(std::string_view path) = 0;
};

}  // namespace sfx
