#pragma once

#include "platform/HostResolver.h"

#include <QObject>

namespace platform {

// HostResolver through QHostInfo: getaddrinfo on Qt's lookup threads.
class QtHostResolver final : public HostResolver {
public:
    int Lookup(const QString& name, std::function<void(bool resolved)> done) override;
    void Abandon(int id) override;

private:
    QObject context_; // lookups still running when the resolver goes are dropped with it
};

} // namespace platform
