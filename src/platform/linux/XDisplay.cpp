#include "platform/linux/XDisplay.h"

#include <xcb/xcb.h>

namespace platform {

QString XDisplayProblem() {
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("no display: DISPLAY is not set");
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool broken = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (broken)
        return QStringLiteral("no display: cannot connect to the X server of DISPLAY=") + display;
    return {};
}

bool XConnectionBroken(xcb_connection_t* connection) {
    return connection && xcb_connection_has_error(connection) != 0;
}

} // namespace platform
