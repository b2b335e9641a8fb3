#include "platform/linux/ProcBootInfo.h"

#include <QFile>

#include <algorithm>

namespace platform {

namespace {

// Both files are a line of a few dozen bytes.
std::optional<QByteArray> ReadSmall(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    return file.read(256);
}

} // namespace

ProcBootInfo::ProcBootInfo(QString procRoot) : procRoot_(std::move(procRoot)) {}

QString ProcBootInfo::BootId(QString* error) {
    const QString path = procRoot_ + QStringLiteral("/sys/kernel/random/boot_id");
    const std::optional<QByteArray> bytes = ReadSmall(path, error);
    if (!bytes)
        return {};
    const QString id = QString::fromLatin1(bytes->trimmed());
    // A uuid: 36 characters of hex digits and dashes.
    static const QString allowed = QStringLiteral("0123456789abcdefABCDEF-");
    const bool wellFormed = id.size() == 36 && std::all_of(id.begin(), id.end(), [](QChar c) {
                                return allowed.contains(c);
                            });
    if (!wellFormed) {
        if (error)
            *error = path + QStringLiteral(": not a boot id");
        return {};
    }
    return id.toLower();
}

std::optional<qint64> ProcBootInfo::SecondsSinceBoot(QString* error) {
    const QString path = procRoot_ + QStringLiteral("/uptime");
    const std::optional<QByteArray> bytes = ReadSmall(path, error);
    if (!bytes)
        return std::nullopt;
    // "12345.67 23456.78": the first number is the time since boot.
    bool ok = false;
    const double seconds = bytes->trimmed().split(' ').value(0).toDouble(&ok);
    if (!ok || seconds < 0 || seconds > 1e12) {
        if (error)
            *error = path + QStringLiteral(": not an uptime");
        return std::nullopt;
    }
    return static_cast<qint64>(seconds);
}

} // namespace platform
