#include "ui/WebViewLoader.h"

#include <QLibrary>

WebViewLoader::WebViewLoader(std::function<QWidget*()> place, QString modulePath,
                             std::function<void(const QString&)> report)
    : place_(std::move(place)), modulePath_(std::move(modulePath)), report_(std::move(report)) {}

WebViewLoader::~WebViewLoader() = default;

void WebViewLoader::Navigate(const QUrl& address) {
    target().Navigate(address);
}

void WebViewLoader::SetDocumentComplete(std::function<void()> handler) {
    handler_ = handler;
    if (webView_)
        webView_->SetDocumentComplete(std::move(handler));
    else if (fallback_)
        fallback_->SetDocumentComplete(std::move(handler));
}

BrowserView& WebViewLoader::target() {
    if (webView_)
        return *webView_;
    if (fallback_)
        return *fallback_;
    // Never unloaded: the view it makes lives as long as the window.
    QLibrary module(modulePath_);
    const auto make = reinterpret_cast<MakeBrowser>(module.resolve(kEntry));
    if (make) {
        webView_.reset(make(place_()));
        if (handler_)
            webView_->SetDocumentComplete(handler_);
        return *webView_;
    }
    report_(module.errorString());
    fallback_ = std::make_unique<NetworkBrowser>();
    if (handler_)
        fallback_->SetDocumentComplete(handler_);
    return *fallback_;
}
