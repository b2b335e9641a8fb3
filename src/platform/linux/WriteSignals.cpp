#include "platform/linux/WriteSignals.h"

#include <csignal>

namespace platform {

namespace {

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void IgnoreWriteSignals() {
    Handle(SIGPIPE, SIG_IGN);
    Handle(SIGXFSZ, SIG_IGN);
}

void RestoreWriteSignals() {
    Handle(SIGPIPE, SIG_DFL);
    Handle(SIGXFSZ, SIG_DFL);
}

} // namespace platform
