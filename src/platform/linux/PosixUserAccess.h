#pragma once

#include "platform/UserAccess.h"

namespace platform {

// The user and its groups from the system's user database (getpwnam, getgrouplist), the modes
// from stat. Access lists (ACLs) are not looked at: a file they open reads as closed.
class PosixUserAccess : public UserAccess {
public:
    std::optional<bool> MayRead(const QString& user, const QString& path,
                                QString* why) const override;
};

} // namespace platform
