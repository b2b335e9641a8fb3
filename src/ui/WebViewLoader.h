#pragma once

#include "web/BrowserView.h"
#include "web/NetworkBrowser.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// WebBrowser1 until its first address: then it loads the web view module and hands every address
// to the view made in the window's place. A module that cannot be loaded is said once; the pages
// then go through the network browser, as without the web view.
class WebViewLoader final : public BrowserView {
public:
    // The module's one entry: a browser whose view goes into `place`.
    using MakeBrowser = BrowserView* (*)(QWidget* place);
    static constexpr const char* kEntry = "brindlecove_make_web_view";

    // `place`: where the view goes, asked at the first address (the window may come after this).
    WebViewLoader(std::function<QWidget*()> place, QString modulePath,
                  std::function<void(const QString&)> report);
    ~WebViewLoader() override;

    void Navigate(const QUrl& address) override;
    void SetDocumentComplete(std::function<void()> handler) override;
    // Null until the first address, and when the module failed.
    BrowserView* webView() const { return webView_.get(); }

private:
    BrowserView& target();

    std::function<QWidget*()> place_;
    QString modulePath_;
    std::function<void(const QString&)> report_;
    std::function<void()> handler_;
    std::unique_ptr<BrowserView> webView_;
    std::unique_ptr<NetworkBrowser> fallback_;
};
