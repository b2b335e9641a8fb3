#pragma once

#include "platform/HidrawBus.h"
#include "platform/linux/DirectoryWatch.h"

namespace platform {

// hidraw under two roots, /sys and /dev on a real system, a temporary tree in tests. Nodes that
// come and go are seen through inotify on the device root, with or without udev.
class LinuxHidrawBus final : public HidrawBus {
public:
    LinuxHidrawBus(QString sysfsRoot, QString devfsRoot);

    HidrawChanges TakeChanges() override;

    std::vector<HidrawNode> List() override;
    std::optional<QByteArray> ReadUevent(const HidrawNode& node) override;
    std::optional<QByteArray> ReadReportDescriptor(const HidrawNode& node) override;
    HidrawOpenResult Open(const QString& devicePath) override;
    bool Write(int fd, const std::uint8_t* data, std::size_t size, QString* reason) override;
    void Close(int fd) override;

private:
    QString deviceFile(const HidrawNode& node, const char* name) const;

    QString sysfsRoot_;
    QString devfsRoot_;
    DirectoryWatch devfsWatch_;
};

} // namespace platform
