#include "ui/QueuedBrowserView.h"

#include <QMetaObject>
#include <QObject>

QueuedBrowserView::QueuedBrowserView(BrowserView& browser, QObject& windowSide, QObject& coreSide)
    : browser_(browser), windowSide_(&windowSide), coreSide_(&coreSide) {}

void QueuedBrowserView::Navigate(const QUrl& address) {
    if (windowSide_)
        QMetaObject::invokeMethod(
            windowSide_.data(), [&browser = browser_, address] { browser.Navigate(address); },
            Qt::QueuedConnection);
}

void QueuedBrowserView::SetDocumentComplete(std::function<void()> handler) {
    if (!windowSide_)
        return;
    std::function<void()> onCore = [coreSide = coreSide_, handler = std::move(handler)] {
        if (coreSide)
            QMetaObject::invokeMethod(coreSide.data(), handler, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        windowSide_.data(),
        [&browser = browser_, onCore = std::move(onCore)] { browser.SetDocumentComplete(onCore); },
        Qt::QueuedConnection);
}
