#include "history/ResetHistory.h"

#include "platform/linux/FileSync.h"

#include <QDir>
#include <QFile>

ResetHistory::ResetHistory(const QString& folder)
    : folder_(folder), path_(QDir(folder).filePath(QString::fromLatin1(kFileName))) {}

bool ResetHistory::Read(QList<HistoryRecord>* records, QString* error) const {
    records->clear();
    QFile file(path_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path_ + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    for (const QByteArray& line : bytes.split('\n'))
        if (std::optional<HistoryRecord> record = ParseRecordLine(line))
            records->append(std::move(*record));
    return true;
}

bool ResetHistory::Append(const HistoryRecord& record, QString* error, bool* written) {
    if (written)
        *written = false;
    QByteArray bytes = RecordLine(record);
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly)) {
        if (lines_ < 0)
            lines_ = file.readAll().count('\n');
        // A line torn by a power cut ends without '\n': the new record starts a line of its own
        // rather than joining it.
        if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n") {
            bytes.prepend('\n');
            ++lines_;
        }
        file.close();
    } else {
        lines_ = 0;
    }
    QString why;
    if (!platform::AppendToFile(path_, bytes, nullptr, &why) || !platform::SyncFile(path_, &why) ||
        !platform::SyncFolder(folder_, &why)) {
        if (error)
            *error = QStringLiteral("%1: the record could not be written: %2").arg(path_, why);
        lines_ = -1;
        return false;
    }
    if (written)
        *written = true;
    ++lines_;
    return lines_ <= kMaxRecords || cutToBound(error);
}

bool ResetHistory::cutToBound(QString* error) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path_ + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    lines.removeIf([](const QByteArray& line) { return !ParseRecordLine(line); });
    if (lines.size() > kMaxRecords)
        lines.remove(0, lines.size() - kMaxRecords);
    QByteArray kept = lines.join('\n');
    if (!kept.isEmpty())
        kept += '\n';
    QString why;
    if (!platform::ReplaceFile(path_, kept, &why)) {
        if (error)
            *error = QStringLiteral("%1: could not be cut to the last %2 records: %3")
                         .arg(path_)
                         .arg(kMaxRecords)
                         .arg(why);
        lines_ = -1;
        return false;
    }
    lines_ = lines.size();
    return true;
}
