#pragma once

#include <QUrl>

#include <functional>

// The browser view at the bottom of the window as the vendor pages see it: it goes to an address
// and says each time a page has finished loading, failed loads included.
class BrowserView {
public:
    virtual ~BrowserView() = default;
    virtual void Navigate(const QUrl& address) = 0;
    virtual void SetDocumentComplete(std::function<void()> handler) = 0;
};
