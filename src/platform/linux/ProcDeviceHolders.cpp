#include "platform/linux/ProcDeviceHolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Its command line with blanks between the words; [its name] for a process without one.
QString CommandOf(const QString& processFolder) {
    QFile cmdline(processFolder + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        QByteArray words = cmdline.read(4096);
        while (words.endsWith('\0'))
            words.chop(1);
        if (!words.isEmpty())
            return QString::fromLocal8Bit(words.replace('\0', ' '));
    }
    QFile comm(processFolder + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QLatin1Char('[') + QString::fromLocal8Bit(comm.read(64).trimmed()) +
               QLatin1Char(']');
    return {};
}

// Whether a descriptor folder holds a link to `target`.
bool HoldsDevice(const QString& fdFolder, const QByteArray& target) {
    DIR* dir = ::opendir(QFile::encodeName(fdFolder).constData());
    if (!dir)
        return false;
    bool holds = false;
    char link[4096];
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, link, sizeof link);
        if (n > 0 && QByteArray(link, n) == target) {
            holds = true;
            break;
        }
    }
    ::closedir(dir);
    return holds;
}

} // namespace

ProcDeviceHolders::ProcDeviceHolders(QString procRoot, std::int64_t self)
    : procRoot_(std::move(procRoot)), self_(self) {}

std::vector<DeviceHolder> ProcDeviceHolders::holders(const QString& devicePath) const {
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    const QByteArray target = QFile::encodeName(canonical.isEmpty() ? devicePath : canonical);
    std::vector<DeviceHolder> found;
    const QDir root(procRoot_);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const std::int64_t pid = name.toLongLong(&number);
        if (!number || pid == self_)
            continue;
        const QString folder = root.filePath(name);
        if (HoldsDevice(folder + QStringLiteral("/fd"), target))
            found.push_back({pid, CommandOf(folder)});
    }
    return found;
}

} // namespace platform
