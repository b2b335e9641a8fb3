#pragma once

#include "web/BrowserView.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

// A browser view without a screen: fetches each address and drops the page. Used when the client
// runs without the web view, so the vendor's server still gets the report and the page request.
class NetworkBrowser final : public BrowserView {
public:
    NetworkBrowser();
    ~NetworkBrowser() override;
    void Navigate(const QUrl& address) override;
    void SetDocumentComplete(std::function<void()> handler) override;

private:
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    std::function<void()> handler_;
};
