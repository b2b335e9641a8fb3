#pragma once

#include "web/BrowserView.h"

#include <QPointer>

class QObject;

// The window's web view as a core on a thread of its own sees it: addresses are queued to the
// window's thread, and each completed document is queued back to the core's.
class QueuedBrowserView final : public BrowserView {
public:
    QueuedBrowserView(BrowserView& browser, QObject& windowSide, QObject& coreSide);
    void Navigate(const QUrl& address) override;
    void SetDocumentComplete(std::function<void()> handler) override;

private:
    BrowserView& browser_;
    QPointer<QObject> windowSide_;
    QPointer<QObject> coreSide_;
};
