#include "web/UpdateDownload.h"

#include "config/ConfigText.h"
#include "core/Language.h"

#include <QDir>
#include <QNetworkRequest>

#include <fcntl.h>

#include <algorithm>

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

UpdateDownload::~UpdateDownload() {
    if (reply_) {
        // Only our own: the reply's other connections carry the abort to Qt's network thread.
        QObject::disconnect(readyRead_);
        QObject::disconnect(finished_);
        reply_->abort();
    }
}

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
    if (!file_->open(QIODevice::WriteOnly)) {
        log_(Tr(state_, "无法写入更新文件 ", "Cannot write the update file ") + file_->fileName() +
             QStringLiteral(": ") + file_->errorString());
        file_.reset();
        return false;
    }
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{QUrl(state_.DownloadUrl)};
    // Never a cached copy: the file must come from the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_ = network_->get(request);
    reply_->setReadBufferSize(kPieceBytes);
    readyRead_ =
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { WritePieces(); });
    finished_ = QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { Finish(); });
    return true;
}

void UpdateDownload::WritePieces() {
    largestHeld_ = std::max(largestHeld_, reply_->bytesAvailable());
    while (writeProblem_.isEmpty() && reply_->bytesAvailable() > 0) {
        const QByteArray piece = reply_->read(kPieceBytes);
        // A write that fills the disk takes part of the piece without an error; the next one
        // says why.
        for (qint64 done = 0; done < piece.size();) {
            const qint64 n = file_->write(piece.constData() + done, piece.size() - done);
            if (n <= 0) {
                writeProblem_ = file_->errorString();
                // Emits finished at once, which reports the file's problem rather than the abort.
                reply_->abort();
                return;
            }
            done += n;
        }
        written_ += piece.size();
    }
    // Start the write-out of each few megabytes now: the sync at the commit then finds little
    // left, instead of holding the window (and the board's feed) while gigabytes go to disk.
    // A failed write-out shows at that sync, which is checked.
    constexpr qint64 kWriteOutBytes = 8 * 1024 * 1024;
    if (written_ - handedToDisk_ >= kWriteOutBytes && file_->flush()) {
        ::sync_file_range(file_->handle(), handedToDisk_, written_ - handedToDisk_,
                          SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
}

void UpdateDownload::Finish() {
    QNetworkReply* reply = reply_;
    reply->deleteLater();
    if (writeProblem_.isEmpty() && reply->error() == QNetworkReply::NoError)
        WritePieces();
    reply_.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString problem;
    if (!writeProblem_.isEmpty())
        problem = writeProblem_;
    else if (reply->error() != QNetworkReply::NoError)
        problem = reply->errorString();
    else if (status >= 400)
        problem = QStringLiteral("HTTP ") + QString::number(status);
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
        log_(Tr(state_, "更新下载失败 ", "Update download failed ") + state_.DownloadUrl +
             QStringLiteral(": ") + problem);
}
