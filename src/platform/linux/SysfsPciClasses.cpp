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

std::optional<QStringList> SysfsPciClasses::Devices(unsigned baseClass, bool offBusIsGone,
                                                    QString* error) const {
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
    QStringList found;
    char classPath[NAME_MAX + sizeof "/config"];
    // A device that fell off the bus stays listed, but its configuration space reads all ones.
    // The kernel keeps the vendor file from the first scan; only `config` reads the card now.
    const auto onBus = [&](const char* name) -> std::optional<bool> {
        if (!offBusIsGone)
            return true;
        char configPath[NAME_MAX + sizeof "/config"];
        std::snprintf(configPath, sizeof configPath, "%s/config", name);
        const int fd = openat(dirFd, configPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail(error, devicesPath_ + '/' + configPath, "Cannot open", errno);
            return std::nullopt;
        }
        unsigned char vendor[2];
        const ssize_t n = pread(fd, vendor, sizeof vendor, 0);
        const int readError = errno;
        close(fd);
        if (n != sizeof vendor) {
            Fail(error, devicesPath_ + '/' + configPath, "Cannot read", n < 0 ? readError : EIO);
            return std::nullopt;
        }
        return !(vendor[0] == 0xff && vendor[1] == 0xff);
    };
    const auto take = [&](const char* name) {
        const std::optional<bool> on = onBus(name);
        if (on && *on)
            found.append(QString::fromLocal8Bit(name));
        return on.has_value();
    };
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
                if (inBase(seen->classCode) && !take(entry->d_name))
                    return std::nullopt;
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
        if (inBase(classCode) && !take(entry->d_name))
            return std::nullopt;
    }
    // Devices gone from the bus are forgotten; one that comes back is read again.
    std::erase_if(known_, [](const Known& k) { return !k.listed; });
    // Addresses of fixed width: their text order is the bus order.
    found.sort();
    return found;
}

} // namespace platform
