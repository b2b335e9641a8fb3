#include "platform/linux/SysfsPciClasses.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

void Fail(QString* error, const QByteArray& path, const char* what, int errorCode) {
    if (error)
        *error = QStringLiteral("%1 %2: %3")
                     .arg(QLatin1String(what), QString::fromLocal8Bit(path),
                          QString::fromLocal8Bit(std::strerror(errorCode)));
}

bool IsDeviceAddress(const char* name) {
    unsigned domain, bus, dev;
    int func;
    return std::sscanf(name, "%x:%x:%x.%d", &domain, &bus, &dev, &func) == 4;
}

} // namespace

SysfsPciClasses::SysfsPciClasses(QString sysfsRoot)
    : devicesPath_((sysfsRoot + QStringLiteral("/bus/pci/devices")).toLocal8Bit()) {}

std::optional<int> SysfsPciClasses::Count(unsigned baseClass, QString* error) const {
    std::unique_ptr<DIR, DirCloser> dir(opendir(devicesPath_.constData()));
    if (!dir) {
        Fail(error, devicesPath_, "Cannot open", errno);
        return std::nullopt;
    }
    const int dirFd = dirfd(dir.get());
    int count = 0;
    char classPath[NAME_MAX + sizeof "/class"];
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        if (!IsDeviceAddress(entry->d_name)) {
            if (error)
                *error = QStringLiteral("Not a PCI device address: %1/%2")
                             .arg(QString::fromLocal8Bit(devicesPath_),
                                  QString::fromLocal8Bit(entry->d_name));
            return std::nullopt;
        }
        std::snprintf(classPath, sizeof classPath, "%s/class", entry->d_name);
        const int fd = openat(dirFd, classPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail(error, devicesPath_ + '/' + classPath, "Cannot open", errno);
            return std::nullopt;
        }
        char text[256];
        const ssize_t n = read(fd, text, sizeof text - 1);
        const int readError = errno;
        close(fd);
        if (n < 0) {
            Fail(error, devicesPath_ + '/' + classPath, "Cannot read", readError);
            return std::nullopt;
        }
        text[n] = '\0';
        // "0x030000\n": base class, subclass, programming interface. Read and cut the way libpci
        // does, so both ways of asking agree on any text.
        const int classCode = static_cast<int>(std::strtol(text, nullptr, 0));
        if ((static_cast<std::uint16_t>(classCode >> 8) >> 8) == baseClass)
            ++count;
    }
    return count;
}

} // namespace platform
