#pragma once

#include "history/HistoryRecord.h"
#include "platform/FileSync.h"

#include <QList>
#include <QString>
#include <QStringList>

// ResetHistory.jsonl in the folder of RunLog.txt: one record a line, the last kMaxRecords kept.
class ResetHistory {
public:
    static constexpr qsizetype kMaxRecords = 1000;
    static constexpr const char* kFileName = "ResetHistory.jsonl";
    // What is read of the file, from its end: the bound's records with room for long window
    // titles. A longer file (grown by hand, or by another program) costs no more.
    static constexpr qint64 kMaxReadBytes = qint64{4} * 1024 * 1024;

    ResetHistory(const QString& folder, const platform::FileSync& files);

    QString filePath() const { return path_; }

    // The last kMaxRecords records in the order written, read from the last kMaxReadBytes. A
    // missing file is an empty history; a line that is no record (torn by a power cut) is passed
    // over. False with a reason when the file is there but cannot be read, or is no regular file.
    bool Read(QList<HistoryRecord>* records, QString* error) const;

    // Appends the record and flushes the file and its folder to the disk before returning. Past
    // kMaxRecords lines the file is replaced by one with the last kMaxRecords. False with a reason
    // in plain words on any failure; whether the record itself is on the disk shows in `written`.
    bool Append(const HistoryRecord& record, QString* error, bool* written = nullptr);

    // Removes the new files of a cut that a kill interrupted. The reasons of those that stay.
    QStringList RemoveLeftovers() const;

private:
    bool readTail(QList<QByteArray>* lines, bool* cut, QString* error) const;
    bool cutToBound(QString* error);

    QString folder_;
    const platform::FileSync* files_; // never null; a pointer keeps the history assignable
    QString path_;
    qsizetype lines_ = -1; // lines in the file; counted at the first append
};
