#pragma once

#include "web/BrowserView.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

// A browser view without a screen: fetches each address and drops the page. Used when the client
// runs without the web view, so the vendor's server still gets the report and the page request.
class NetworkBrowser final : public BrowserView {
public:
    // Nobody reads the answers: past this many bytes the connection is dropped, and the load
    // completes as a failed one. An endless body costs no more memory than a short page.
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;

    NetworkBrowser();
    ~NetworkBrowser() override;
    void Navigate(const QUrl& address) override;
    void SetDocumentComplete(std::function<void()> handler) override;

private:
    // Cancels the page still loading, if any, without a completion.
    void Drop();

    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    qint64 received_ = 0; // of the answer to reply_
    QMetaObject::Connection readyRead_;
    QMetaObject::Connection finished_;
    std::function<void()> handler_;
};
