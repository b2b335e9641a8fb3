#pragma once

#include <QDateTime>
#include <QString>

// Local time as every text of the program shows it: "YYYY-MM-DD HH:MM:SS", 24-hour, zero-padded.
inline QString TimeStampText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
