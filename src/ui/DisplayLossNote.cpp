#include "ui/DisplayLossNote.h"

#include "platform/linux/XDisplay.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

std::function<void()>* armed = nullptr;

xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void AtExit() {
    if (armed && platform::XConnectionBroken(QtConnection())) {
        const auto say = std::move(*armed);
        delete armed;
        armed = nullptr;
        say();
    }
}

} // namespace

DisplayLossNote::DisplayLossNote(std::function<void()> say) {
    static const bool registered = std::atexit(AtExit) == 0;
    (void)registered;
    delete armed;
    armed = new std::function<void()>(std::move(say));
}

DisplayLossNote::~DisplayLossNote() {
    delete armed;
    armed = nullptr;
}
