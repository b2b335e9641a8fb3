#include "web/UpdateDownload.h"

#include "config/ConfigText.h"
#include "core/Events.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

QString SafeVersionText(const QString& latestVersion) {
    QString safe;
    for (const QChar c : latestVersion) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             c == QLatin1Char('.') || c == QLatin1Char('-') ||
                             c == QLatin1Char('_') || c == QLatin1Char('+');
        if (allowed && safe.size() < 64)
            safe += c;
    }
    return safe;
}

UpdateDownload::UpdateDownload(const MonitorState& state, QString programFolder,
                               ShowMessage showMessage, Log log)
    : state_(state), programFolder_(std::move(programFolder)), showMessage_(std::move(showMessage)),
      log_(std::move(log)) {}

UpdateDownload::~UpdateDownload() = default;

QString UpdateDownload::TargetPath(const QString& latestVersion) const {
    return QDir(programFolder_)
        .filePath(QStringLiteral("Brindlecove_V") + SafeVersionText(latestVersion) +
                  QStringLiteral(".exe"));
}

bool UpdateDownload::Start() {
    // Read as config.inf values are read: "4.04beta" is 4.04, text without a number 0.
    if (ConfigText::ReadNumber(state_.LatestVersion) <= kProgramVersion || Running())
        return false;
    version_ = SafeVersionText(state_.LatestVersion);
    writeProblem_.clear();
    written_ = 0;
    handedToDisk_ = 0;
    file_ = std::make_unique<QSaveFile>(TargetPath(state_.LatestVersion));
    // Unbuffered: a write the disk refuses fails there, not in a flush at the commit, whose
    // failure QSaveFile would rename over the old file all the same.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        log_(event::Note{event::LineId::UpdateNotWritten,
                         {file_->fileName(), file_->errorString()}});
        file_.reset();
        return false;
    }
    // HttpGet asks the server itself, never a cache.
    get_.Start(
        QUrl(state_.DownloadUrl), HttpGet::kUnbounded, kPieceBytes,
        [this](const QByteArray& piece) { return WritePiece(piece); },
        [this](const HttpGet::Result& result) { Finish(result); });
    return true;
}

bool UpdateDownload::WritePiece(const QByteArray& piece) {
    // A write that fills the disk takes part of the piece without an error; the next one says why.
    for (qint64 done = 0; done < piece.size();) {
        const qint64 n = file_->write(piece.constData() + done, piece.size() - done);
        if (n <= 0) {
            writeProblem_ = file_->errorString();
            return false; // the download finishes with the file's problem
        }
        done += n;
    }
    written_ += piece.size();
    // Start the write-out of each few megabytes now: the sync at the commit then finds little
    // left, instead of holding the window (and the board's feed) while gigabytes go to disk.
    // A failed write-out shows at that sync, which is checked.
    constexpr qint64 kWriteOutBytes = qint64{8} * 1024 * 1024;
    if (written_ - handedToDisk_ >= kWriteOutBytes) {
        ::sync_file_range(file_->handle(), handedToDisk_, written_ - handedToDisk_,
                          SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
    return true;
}

void UpdateDownload::Finish(const HttpGet::Result& result) {
    QString problem;
    if (!writeProblem_.isEmpty())
        problem = writeProblem_;
    else if (!result.error.isEmpty())
        problem = result.error;
    else if (result.status >= 400)
        problem = QStringLiteral("HTTP ") + QString::number(result.status);
    else if (::fsync(file_->handle()) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno)); // QSaveFile would not say it
    else if (!file_->commit())
        problem = file_->errorString();

    if (!problem.isEmpty())
        file_->cancelWriting();
    file_.reset();

    if (problem.isEmpty())
        showMessage_(QStringLiteral("Download Brindlecove_V") + version_ +
                         QStringLiteral(".exe completed!"),
                     QStringLiteral("Brindlecove"));
    else
        log_(event::Note{event::LineId::UpdateFailed, {state_.DownloadUrl, problem}});
}
