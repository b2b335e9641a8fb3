#pragma once

#include "platform/HidrawBus.h"

#include <QMap>
#include <QString>

// A hidraw bus that passes everything on to a real one and counts what the client reads from
// sysfs and which nodes it opens, so a test sees which files are read again.
class CountingHidrawBus final : public platform::HidrawBus {
public:
    explicit CountingHidrawBus(platform::HidrawBus& real) : real_(real) {}

    // A watch that cannot be set up, for the reason given; the listing still works.
    void breakWatch(const QString& reason) { brokenWatch_ = reason; }

    platform::HidrawChanges TakeChanges() override {
        if (!brokenWatch_.isEmpty())
            return {false, false, {}, brokenWatch_};
        return real_.TakeChanges();
    }
    std::vector<platform::HidrawNode> List() override {
        ++lists;
        return real_.List();
    }
    std::optional<QByteArray> ReadUevent(const platform::HidrawNode& node) override {
        ++ueventReads[node.number];
        return real_.ReadUevent(node);
    }
    std::optional<QByteArray> ReadReportDescriptor(const platform::HidrawNode& node) override {
        ++descriptorReads[node.number];
        return real_.ReadReportDescriptor(node);
    }
    platform::HidrawOpenResult Open(const QString& devicePath) override {
        ++opens[devicePath];
        return real_.Open(devicePath);
    }
    bool Write(int fd, const std::uint8_t* data, std::size_t size, QString* reason) override {
        return real_.Write(fd, data, size, reason);
    }
    void Close(int fd) override { real_.Close(fd); }

    // Every sysfs read so far, uevents and report descriptors.
    int sysfsReads() const {
        int sum = 0;
        for (const int n : ueventReads)
            sum += n;
        for (const int n : descriptorReads)
            sum += n;
        return sum;
    }

    int lists = 0;
    QMap<int, int> ueventReads;     // by hidraw number
    QMap<int, int> descriptorReads; // by hidraw number
    QMap<QString, int> opens;       // by device path

private:
    platform::HidrawBus& real_;
    QString brokenWatch_;
};
