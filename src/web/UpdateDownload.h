#pragma once

#include "core/EventSink.h"
#include "core/MonitorState.h"
#include "web/HttpGet.h"

#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

// LatestVersion as it may stand in a file name: letters, digits, ".", "-", "_" and "+" only, at
// most 64 of them, so no version text can name a path outside the program's folder.
QString SafeVersionText(const QString& latestVersion);

// A click on the status line: when LatestVersion is newer than this program, DownloadUrl is
// fetched into Brindlecove_V<version>.exe in the program's folder. The download runs beside the
// timers (the board keeps being fed); the file appears whole or not at all. Each piece goes to the
// temporary file as it arrives, so neither memory nor the window's thread pays for the file's size;
// the answer's header is bounded as HttpGet bounds it.
class UpdateDownload {
public:
    // The most the socket holds unread: Qt stops reading from the kernel at this mark.
    static constexpr qint64 kPieceBytes = qint64{256} * 1024;

    using ShowMessage = std::function<void(const QString& text, const QString& title)>;
    using Log = event::Log;

    UpdateDownload(const MonitorState& state, QString programFolder, ShowMessage showMessage,
                   Log log);
    ~UpdateDownload();

    // True when a download began.
    bool Start();
    bool Running() const { return get_.Running(); }
    // Where a download of `latestVersion` goes.
    QString TargetPath(const QString& latestVersion) const;
    // The most bytes the socket ever held at once in this object's life: what a download keeps
    // in memory besides the file.
    qint64 LargestHeld() const { return get_.LargestHeld(); }

private:
    bool WritePiece(const QByteArray& piece);
    void Finish(const HttpGet::Result& result);

    const MonitorState& state_;
    QString programFolder_;
    ShowMessage showMessage_;
    Log log_;
    std::unique_ptr<QSaveFile> file_;
    QString version_;
    QString writeProblem_; // why the file could not take a piece; empty while it could
    qint64 written_ = 0;
    qint64 handedToDisk_ = 0; // written bytes whose write-out has been started
    HttpGet get_;             // last: a transfer still running ends before the file
};
