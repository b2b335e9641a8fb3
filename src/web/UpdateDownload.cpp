#include "web/UpdateDownload.h"

#include "config/ConfigText.h"
#include "core/Language.h"

#include <QDir>
#include <QNetworkRequest>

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
        reply_->disconnect();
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
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] {
        if (file_->write(reply_->readAll()) < 0)
            reply_->abort();
    });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { Finish(); });
    return true;
}

void UpdateDownload::Finish() {
    QNetworkReply* reply = reply_;
    reply->deleteLater();
    reply_.clear();
    file_->write(reply->readAll());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString problem;
    if (reply->error() != QNetworkReply::NoError)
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
