#include "platform/linux/SysfsPciClasses.h"

#include "platform/linux/ErrorText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void Fail(QString* error, const QByteArray& path, const char* what, int errorCode) {
    if (error)
        *error = QStringLiteral("%1 %2: %3")
                     .arg(QLatin1String(what), QString::fromLocal8Bit(path), ErrorText(errorCode));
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
    // The folder stays open from count to count. One removed since the last count lists nothing,
    // not even itself: it is then opened again by its name.
    const dirent* entry = nullptr;
    if (devices_) {
        rewinddir(devices_.get());
        entry = readdir(devices_.get());
        if (!entry)
            devices_.reset();
    }
    if (!devices_) {
        devices_.reset(opendir(devicesPath_.constData()));
        if (!devices_) {
            Fail(error, devicesPath_, "Cannot open", errno);
            return std::nullopt;
        }
        entry = readdir(devices_.get());
    }
    DIR* const dir = devices_.get();
    const int dirFd = dirfd(dir);
    for (Known& known : known_)
        known.listed = false;
    // The class cut the way libpci does, so both ways of asking agree on any text.
    const auto inBase = [baseClass](int classCode) {
        return (static_cast<std::uint16_t>(classCode >> 8) >> 8) == baseClass;
    };
    int count = 0;
    char classPath[NAME_MAX + sizeof "/class"];
    for (; entry; entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::snprintf(classPath, sizeof classPath, "%s/class", entry->d_name);
        const auto seen = std::find_if(known_.begin(), known_.end(),
                                       [entry](const Known& k) { return k.name == entry->d_name; });
        struct stat file {};
        if (seen != known_.end()) {
            if (fstatat(dirFd, classPath, &file, 0) != 0) {
                Fail(error, devicesPath_ + '/' + classPath, "Cannot open", errno);
                return std::nullopt;
            }
            if (file.st_ino == seen->inode && file.st_ctim.tv_sec == seen->changed.tv_sec &&
                file.st_ctim.tv_nsec == seen->changed.tv_nsec) {
                seen->listed = true;
                if (inBase(seen->classCode))
                    ++count;
                continue;
            }
        }
        if (!IsDeviceAddress(entry->d_name)) {
            if (error)
                *error = QStringLiteral("Not a PCI device address: %1/%2")
                             .arg(QString::fromLocal8Bit(devicesPath_),
                                  QString::fromLocal8Bit(entry->d_name));
            return std::nullopt;
        }
        const int fd = openat(dirFd, classPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail(error, devicesPath_ + '/' + classPath, "Cannot open", errno);
            return std::nullopt;
        }
        char text[256];
        const ssize_t n = read(fd, text, sizeof text - 1);
        const int readError = errno;
        // What the file is now: a later tick that finds the same one need not read it again.
        if (n < 0 || fstat(fd, &file) != 0)
            file = {};
        close(fd);
        if (n < 0) {
            Fail(error, devicesPath_ + '/' + classPath, "Cannot read", readError);
            return std::nullopt;
        }
        text[n] = '\0';
        // "0x030000\n": base class, subclass, programming interface. Read and cut the way libpci
        // does, so both ways of asking agree on any text.
        const int classCode = static_cast<int>(std::strtol(text, nullptr, 0));
        if (seen != known_.end())
            *seen = Known{entry->d_name, file.st_ino, file.st_ctim, classCode, true};
        else
            known_.push_back(Known{entry->d_name, file.st_ino, file.st_ctim, classCode, true});
        if (inBase(classCode))
            ++count;
    }
    // Devices gone from the bus are forgotten; one that comes back is read again.
    std::erase_if(known_, [](const Known& k) { return !k.listed; });
    return count;
}

} // namespace platform
