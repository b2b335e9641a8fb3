#include "platform/linux/QtHostResolver.h"

#include <QHostInfo>

namespace platform {

int QtHostResolver::Lookup(const QString& name, std::function<void(bool resolved)> done) {
    return QHostInfo::lookupHost(name, &context_, [done = std::move(done)](const QHostInfo& info) {
        done(info.error() == QHostInfo::NoError && !info.addresses().isEmpty());
    });
}

void QtHostResolver::Abandon(int id) {
    QHostInfo::abortHostLookup(id);
}

} // namespace platform
