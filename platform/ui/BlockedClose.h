#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>

namespace platform {

// Qt drops a close that the window system asks of a window a modal box blocks, without a sign.
// This filter hands it to the window instead, as GuardedWindow::closeAskedWhileBlocked(), from the
// event loop (the box's own), so that a window can answer it once the box has closed. Only X11
// sends it so (a WM_DELETE_WINDOW message); elsewhere the filter lets everything pass untouched.
class BlockedCloseFilter : public QAbstractNativeEventFilter {
  public:
    BlockedCloseFilter();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    quint32 protocolsAtom_ = 0;
    quint32 deleteWindowAtom_ = 0;
};

// Tells the top-level GuardedWindow whose window-system id is `window` of a close asked of it while
// a modal box blocks it; whether there was such a window. Qt itself goes on as it would.
bool forwardBlockedClose(WId window);

}  // namespace platform
