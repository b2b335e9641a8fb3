/*
 * Keeps the history file, one record per line. Read parses the tail of the file. Append writes a
 * line and syncs both the file and its folder. Once the line count passes kMaxRecords, cutToBound
 * rewrites the file with the newest records. lines_ caches the count between appends; -1 forces a
 * recount at the next Append and is set after every failure.
 */
#include "history/ResetHistory.h"

#include <QDir>

ResetHistory::ResetHistory(const QString& folder, const platform::FileSync& files)
    : folder_(folder), files_(&files),
      path_(QDir(folder).filePath(QString::fromLatin1(kFileName))) {}

QStringList ResetHistory::RemoveLeftovers() const {
    return files_->RemoveLeftovers(path_);
}

// Reads at most kMaxReadBytes from the end of the file. Splitting on '\n' leaves an empty last
// element when the file ends with a newline.
bool ResetHistory::readTail(QList<QByteArray>* lines, bool* cut, QString* error) const {
    QByteArray bytes;
    if (!files_->Read(path_, kMaxReadBytes, platform::FilePart::Tail, &bytes, error, nullptr,
                      cut)) {
        if (error)
            error->prepend(path_ + QStringLiteral(": "));
        return false;
    }
    *lines = bytes.split('\n');
    // The tail of a longer file starts inside a line.
    if (*cut && !lines->isEmpty())
        lines->removeFirst();
    return true;
}

bool ResetHistory::Read(QList<HistoryRecord>* records, QString* error) const {
    records->clear();
    QList<QByteArray> lines;
    bool cut = false;
    if (!readTail(&lines, &cut, error))
        return false;
    for (const QByteArray& line : lines)
        if (std::optional<HistoryRecord> record = ParseRecordLine(line))
            records->append(std::move(*record));
    // Drops the oldest records so that only the newest kMaxRecords are returned.
    if (records->size() > kMaxRecords)
        records->remove(0, records->size() - kMaxRecords);
    return true;
}

bool ResetHistory::Append(const HistoryRecord& record, QString* error, bool* written) {
    if (written)
        *written = false;
    QByteArray bytes = RecordLine(record);
    // Counted once from the file (within what is read of it), then as records go in.
    if (lines_ < 0) {
        QList<QByteArray> lines;
        bool cut = false;
        lines_ = 0; // a file that cannot be read: the append says why
        if (readTail(&lines, &cut, nullptr))
            lines_ = cut ? kMaxRecords + 1 : lines.size() - 1;
    }
    // A line torn by a power cut ends without '\n': the new record starts a line of its own
    // rather than joining it.
    QByteArray last;
    // Only the last byte is read. A missing or empty file adds no separator.
    if (files_->Read(path_, 1, platform::FilePart::Tail, &last, nullptr) && !last.isEmpty() &&
        last != "\n") {
        bytes.prepend('\n');
        ++lines_;
    }
    QString why;
    if (!files_->Append(path_, bytes, nullptr, &why) || !files_->SyncFile(path_, &why) ||
        !files_->SyncFolder(folder_, &why)) {
        if (error)
            *error = QStringLiteral("%1: the record could not be written: %2").arg(path_, why);
        // After a failed write the number of lines on disk is unknown, so it is recounted next
        // time.
        lines_ = -1;
        return false;
    }
    if (written)
        *written = true;
    ++lines_;
    // The file is rewritten only past the bound. For example, the 1001st line cuts it back to
    // 1000.
    return lines_ <= kMaxRecords || cutToBound(error);
}

bool ResetHistory::cutToBound(QString* error) {
    QList<QByteArray> lines;
    bool cut = false;
    if (!readTail(&lines, &cut, error))
        return false;
    // Torn or unparseable lines are dropped before the bound is applied, so they never survive a
    // cut.
    lines.removeIf([](const QByteArray& line) { return !ParseRecordLine(line); });
    if (lines.size() > kMaxRecords)
        lines.remove(0, lines.size() - kMaxRecords);
    // The trailing newline lets the next Append's last-byte check pass without adding a separator.
    QByteArray kept = lines.join('\n');
    if (!kept.isEmpty())
        kept += '\n';
    QString why;
    if (!files_->Replace(path_, kept, &why)) {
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
