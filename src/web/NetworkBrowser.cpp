#include "web/NetworkBrowser.h"

#include <QNetworkRequest>

NetworkBrowser::NetworkBrowser() = default;

NetworkBrowser::~NetworkBrowser() {
    Drop();
}

void NetworkBrowser::Drop() {
    if (!reply_)
        return;
    // Only our own connections: the reply's own, to Qt's network thread, carry the abort there.
    QObject::disconnect(readyRead_);
    QObject::disconnect(finished_);
    reply_->abort();
    reply_->deleteLater();
    reply_.clear();
}

void NetworkBrowser::Navigate(const QUrl& address) {
    // Like a browser, a new address cancels the page still loading, which then never completes.
    Drop();
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_ = network_.get(request);
    QNetworkReply* reply = reply_;
    // Qt stops reading the socket while this much waits unread, so a flood stays in the kernel.
    reply->setReadBufferSize(kMaxAnswerBytes);
    received_ = 0;
    readyRead_ = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] {
        // read(), not skip(): only a read tells Qt's network thread that the buffer has room.
        char dropped[16 * 1024];
        qint64 n = 0;
        while ((n = reply->read(dropped, sizeof dropped)) > 0)
            received_ += n;
        if (received_ >= kMaxAnswerBytes)
            reply->abort(); // finished follows at once
    });
    finished_ = QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        reply->deleteLater();
        if (handler_)
            handler_();
    });
}

void NetworkBrowser::SetDocumentComplete(std::function<void()> handler) {
    handler_ = std::move(handler);
}
