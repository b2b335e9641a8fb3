#pragma once

#include "web/BrowserView.h"

#include <QPointer>
#include <QWebEngineView>

// The window's web view, WebBrowser1; a finished load, failed or not, is a completed document.
// The view is made at the first address: starting Qt WebEngine takes a good part of a second,
// which would otherwise come before the program's first log line.
class WebEngineBrowser final : public BrowserView {
public:
    using MakeView = std::function<QWebEngineView*()>;
    explicit WebEngineBrowser(MakeView makeView);
    ~WebEngineBrowser() override;
    void Navigate(const QUrl& address) override;
    void SetDocumentComplete(std::function<void()> handler) override;
    // Null until the first address.
    QWebEngineView* view() const { return view_; }

private:
    MakeView makeView_;
    QPointer<QWebEngineView> view_;
    std::function<void()> handler_;
    QMetaObject::Connection loadFinished_;
};
