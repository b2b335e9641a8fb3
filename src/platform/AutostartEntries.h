#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The files that start programs at the user's log-on, one per program, by file name.
class AutostartEntries {
public:
    virtual ~AutostartEntries() = default;
    // The entry's bytes; an empty array and true when there is none. False with a reason when
    // an entry is there but cannot be read.
    virtual bool Read(const QString& fileName, QByteArray* content, QString* error) const = 0;
    // Replaces the entry whole (never half-written). False with a reason.
    virtual bool Write(const QString& fileName, const QByteArray& content, QString* error) = 0;
    // Where the entry lives, for messages.
    virtual QString PathOf(const QString& fileName) const = 0;
};

} // namespace platform
