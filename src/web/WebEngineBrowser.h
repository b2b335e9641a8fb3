#pragma once

#include "web/BrowserView.h"

#include <QPointer>
#include <QWebEngineView>

// The window's web view, WebBrowser1; a finished load, failed or not, is a completed document.
class WebEngineBrowser final : public BrowserView {
public:
    explicit WebEngineBrowser(QWebEngineView* view);
    ~WebEngineBrowser() override;
    void Navigate(const QUrl& address) override;
    void SetDocumentComplete(std::function<void()> handler) override;

private:
    QPointer<QWebEngineView> view_;
    std::function<void()> handler_;
    QMetaObject::Connection loadFinished_;
};
