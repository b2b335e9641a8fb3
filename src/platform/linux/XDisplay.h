#pragma once

#include <QString>

struct xcb_connection_t;

namespace platform {

// Why the X display of $DISPLAY cannot be reached, in one plain line; empty when it answers.
QString XDisplayProblem();

// The connection to the X server broke (the server went away).
bool XConnectionBroken(xcb_connection_t* connection);

} // namespace platform
