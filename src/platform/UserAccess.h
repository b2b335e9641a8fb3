#pragma once

#include <QString>

#include <optional>

namespace platform {

// Whether another user may read a file, as the kernel would judge it by the modes of the file
// and of every folder above it: --check-config, run as root, asks it for the service's user.
class UserAccess {
public:
    virtual ~UserAccess() = default;

    // Nothing when no such user exists here (the service is not installed). Otherwise whether
    // the user may read `path`; when not, `why` names the file or folder that stops it.
    virtual std::optional<bool> MayRead(const QString& user, const QString& path,
                                        QString* why) const = 0;
};

} // namespace platform
