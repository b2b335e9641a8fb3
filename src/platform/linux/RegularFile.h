#pragma once

#include "platform/FileSync.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Reads one of the program's own files without ever waiting: the name is opened without
// blocking and only a regular file is read, so a FIFO (which holds an open or a read until a
// writer comes), a device (/dev/zero never ends) or a symbolic link to one is refused, as is a
// file over maxBytes when the whole is wanted. A missing file reads as empty, with `exists`
// false. False with a reason in plain words.
bool ReadRegularFile(const QString& path, qint64 maxBytes, FilePart part, QByteArray* bytes,
                     QString* error, bool* exists = nullptr, bool* cut = nullptr);

// The reason for a file descriptor that is not a regular file; empty for a regular one.
QString NotRegularReason(int fd);
// The same for what a name leads to; empty for a regular file and for a missing one.
QString NotRegularPathReason(const QString& path);

} // namespace platform
