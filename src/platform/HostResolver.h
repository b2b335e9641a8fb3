#pragma once

#include <QString>

#include <functional>

namespace platform {

// The system's name resolver, asked without holding the calling thread.
class HostResolver {
public:
    virtual ~HostResolver() = default;

    // Starts a lookup; `done` runs once, on the event loop, with whether the name resolved.
    // Returns an id for Abandon.
    virtual int Lookup(const QString& name, std::function<void(bool resolved)> done) = 0;
    // `done` of that lookup will not run.
    virtual void Abandon(int id) = 0;
};

} // namespace platform
