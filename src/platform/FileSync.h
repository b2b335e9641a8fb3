#pragma once

#include <QString>

namespace platform {

// Flushes the file's data from the kernel to the disk (fsync). False with a reason on failure.
bool SyncFile(const QString& path, QString* error);

} // namespace platform
