#include "ui/webview/WebEngineBrowser.h"

#include <QWebEngineSettings>

WebEngineBrowser::WebEngineBrowser(MakeView makeView) : makeView_(std::move(makeView)) {}

WebEngineBrowser::~WebEngineBrowser() {
    QObject::disconnect(loadFinished_);
}

void WebEngineBrowser::Navigate(const QUrl& address) {
    if (!view_ && makeView_) {
        view_ = makeView_();
        makeView_ = nullptr;
        // The vendor's server sees the report and the page, not a favicon request besides.
        view_->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        loadFinished_ = QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool) {
            if (handler_)
                handler_();
        });
    }
    if (view_)
        view_->load(address);
}

void WebEngineBrowser::SetDocumentComplete(std::function<void()> handler) {
    handler_ = std::move(handler);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitized test build: Qt WebEngine's own code frees some objects through a base of another
// size, which the address sanitizer would stop the program on at the view's end.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif
