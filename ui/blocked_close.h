// Qt drops a request to close a window (its title bar's close button) while a
// modal box blocks that window. A harvest raises a box for every page without
// a match, one after another, so a window could not be closed until the user
// had acknowledged them all. What is caught here is such a request, before Qt
// drops it: the top-level widget it was aimed at gets an event of
// blockedCloseEventType() and may close once the box is gone.
#pragma once

#include <QEvent>

namespace sfx {

// The type of the event, registered with Qt on first use.
[[nodiscard]] QEvent::Type blockedCloseEventType();

// Starts catching such requests for every top-level widget of the program.
// Once is enough; later calls do nothing. Needs the QApplication.
void catchBlockedCloseRequests();

}  // namespace sfx
