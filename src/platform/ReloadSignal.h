#pragma once

#include <QString>

#include <functional>

namespace platform {

// The request to read the settings again (SIGHUP), delivered on the event loop.
class ReloadSignal {
public:
    virtual ~ReloadSignal() = default;

    virtual void setHandler(std::function<void()> onReload) = 0;
    // Empty when requests can arrive; otherwise why they cannot.
    virtual QString error() const = 0;
};

} // namespace platform
