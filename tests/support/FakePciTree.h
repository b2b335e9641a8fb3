#pragma once

#include "support/TempHome.h"

#include <QDir>
#include <QString>

// A PCI device tree as the kernel shows it under /sys/bus/pci, in a temporary folder (or under
// `root`, a sysfs folder a test already has).
class FakePciTree {
public:
    FakePciTree() { QDir(root.path()).mkpath(QStringLiteral("bus/pci/devices")); }
    QString path() const { return root.path(); }

    void AddDevice(int slot, unsigned classCode, unsigned vendor, unsigned device) {
        const QString dir =
            QStringLiteral("bus/pci/devices/0000:%1:00.0").arg(slot, 2, 16, QLatin1Char('0'));
        QDir(root.path()).mkpath(dir);
        auto hex = [](unsigned v, int width) {
            return QStringLiteral("0x%1\n").arg(v, width, 16, QLatin1Char('0')).toLatin1();
        };
        root.write(dir + QStringLiteral("/class"), hex(classCode, 6));
        root.write(dir + QStringLiteral("/vendor"), hex(vendor, 4));
        root.write(dir + QStringLiteral("/device"), hex(device, 4));
        root.write(dir + QStringLiteral("/subsystem_vendor"), hex(0, 4));
        root.write(dir + QStringLiteral("/subsystem_device"), hex(0, 4));
        root.write(dir + QStringLiteral("/revision"), hex(0xa1, 2));
        root.write(dir + QStringLiteral("/irq"), "0\n");
        QByteArray resource;
        for (int i = 0; i < 13; ++i)
            resource += "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";
        root.write(dir + QStringLiteral("/resource"), resource);
        QByteArray config(64, '\0');
        config[0] = char(vendor & 0xff);
        config[1] = char(vendor >> 8);
        config[2] = char(device & 0xff);
        config[3] = char(device >> 8);
        config[9] = char(classCode & 0xff);
        config[10] = char((classCode >> 8) & 0xff);
        config[11] = char(classCode >> 16);
        root.write(dir + QStringLiteral("/config"), config);
    }

    void RemoveDevice(int slot) {
        QDir(root.file(
                 QStringLiteral("bus/pci/devices/0000:%1:00.0").arg(slot, 2, 16, QLatin1Char('0'))))
            .removeRecursively();
    }

    // A card that fell off the bus: still listed, every read of its configuration space all ones.
    // The kernel keeps the vendor and device files from its first scan, so they stay.
    void TakeOffBus(int slot) {
        root.write(QStringLiteral("bus/pci/devices/0000:%1:00.0/config")
                       .arg(slot, 2, 16, QLatin1Char('0')),
                   QByteArray(64, '\xff'));
    }

    void RemoveBus() { QDir(root.file(QStringLiteral("bus"))).removeRecursively(); }

    TempHome root;
};
