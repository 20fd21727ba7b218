/*
 * Watches the X11 events of the application for a window manager's request to close a window, and
 * passes it on while a modal box is open. The constructor looks up two atoms once,
 * nativeEventFilter() compares client messages with them, and forwardBlockedClose() finds the
 * window and queues the call to it. Without an X11 connection the atoms stay 0 and the filter
 * returns at once.
 */
#include "ui/BlockedClose.h"

#include "ui/Controls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace platform {

namespace {

// The 1 asks for an existing atom only, so an unknown name gives XCB_ATOM_NONE. The reply is
// allocated by xcb and must be freed here.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace

BlockedCloseFilter::BlockedCloseFilter() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    protocolsAtom_ = internAtom(x11->connection(), "WM_PROTOCOLS");
    deleteWindowAtom_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
}

bool BlockedCloseFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (deleteWindowAtom_ == XCB_ATOM_NONE || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 0xa1 and 0x21 both mean a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->type != protocolsAtom_ || client->data.data32[0] != deleteWindowAtom_)
        return false;
    forwardBlockedClose(static_cast<WId>(client->window));
    return false;
}

bool forwardBlockedClose(WId window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;  // not blocked: Qt delivers the close itself
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // internalWinId() only reads the id, where winId() would create a native window for a
        // widget that has none.
        if (widget == modal || !widget->isVisible() || widget->internalWinId() != window) continue;
        auto* guarded = qobject_cast<GuardedWindow*>(widget);
        if (!guarded) return false;
        // The call runs after the filter has returned; the QPointer is null if the window is
        // deleted before then.
        QMetaObject::invokeMethod(
            guarded,
            [target = QPointer<GuardedWindow>(guarded)] {
                if (target) target->closeAskedWhileBlocked();
            },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

}  // namespace platform
