#include "platform/linux/PosixUserAccess.h"

#include "platform/linux/ErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct Identity {
    uid_t uid;
    std::vector<gid_t> groups;
};

std::optional<Identity> Lookup(const QString& user) {
    const QByteArray name = user.toLocal8Bit();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    Identity identity{entry.pw_uid, {}};
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(name.constData(), entry.pw_gid, groups.data(), &count) < 0)
        groups.resize(static_cast<std::size_t>(count));
    groups.resize(static_cast<std::size_t>(count));
    identity.groups = std::move(groups);
    return identity;
}

// The permission bits (4 read, 1 search) that apply to the user for a file of this status.
mode_t Allowed(const Identity& identity, const struct stat& status) {
    if (identity.uid == 0)
        return 07;
    if (status.st_uid == identity.uid)
        return (status.st_mode >> 6) & 07;
    for (const gid_t group : identity.groups)
        if (status.st_gid == group)
            return (status.st_mode >> 3) & 07;
    return status.st_mode & 07;
}

} // namespace

std::optional<bool> PosixUserAccess::MayRead(const QString& user, const QString& path,
                                             QString* why) const {
    const std::optional<Identity> identity = Lookup(user);
    if (!identity)
        return std::nullopt;
    // Every folder on the way must let the user pass, then the file itself be readable.
    const QString file = QFileInfo(path).absoluteFilePath();
    QStringList steps;
    for (QString folder = QFileInfo(file).absolutePath();; folder = QFileInfo(folder).path()) {
        steps.prepend(folder);
        if (QDir(folder).isRoot())
            break;
    }
    for (const QString& step : steps) {
        struct stat status {};
        if (::stat(QFile::encodeName(step).constData(), &status) != 0) {
            *why = step + QStringLiteral(": ") + ErrorText(errno);
            return false;
        }
        if (!(Allowed(*identity, status) & 01)) {
            *why = QStringLiteral("the folder %1 does not let it in").arg(step);
            return false;
        }
    }
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0) {
        *why = file + QStringLiteral(": ") + ErrorText(errno);
        return false;
    }
    if (!(Allowed(*identity, status) & 04)) {
        *why = QStringLiteral("mode %1, owner %2, group %3")
                   .arg(QString::number(status.st_mode & 07777, 8).rightJustified(4, u'0'))
                   .arg(status.st_uid)
                   .arg(status.st_gid);
        return false;
    }
    return true;
}

} // namespace platform
