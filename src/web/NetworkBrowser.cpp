#include "web/NetworkBrowser.h"

#include <QNetworkRequest>

NetworkBrowser::NetworkBrowser() = default;

NetworkBrowser::~NetworkBrowser() {
    if (reply_) {
        reply_->disconnect();
        reply_->abort();
    }
}

void NetworkBrowser::Navigate(const QUrl& address) {
    // Like a browser, a new address cancels the page still loading, which then never completes.
    if (reply_) {
        reply_->disconnect();
        reply_->abort();
        reply_->deleteLater();
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_ = network_.get(request);
    QNetworkReply* reply = reply_;
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        reply->deleteLater();
        if (handler_)
            handler_();
    });
}

void NetworkBrowser::SetDocumentComplete(std::function<void()> handler) {
    handler_ = std::move(handler);
}
