#pragma once

#include "platform/NetworkInterfaces.h"

#include <QList>

// The machine's network interfaces as a test lists them, or a list that cannot be read.
class FakeNetworkInterfaces final : public platform::NetworkInterfaces {
public:
    explicit FakeNetworkInterfaces(QList<platform::NetworkInterface> interfaces = {})
        : list(std::move(interfaces)) {}

    bool List(QList<platform::NetworkInterface>* out, QString* error) const override {
        *out = fails ? QList<platform::NetworkInterface>{} : list;
        if (fails && error)
            *error = QStringLiteral("Operation not permitted");
        return !fails;
    }

    QList<platform::NetworkInterface> list;
    bool fails = false;
};
