#include "ui/webview/WebViewPlace.h"

#include <QLayout>
#include <QWebEngineView>

QWebEngineView* CreateWebViewIn(QWidget& place) {
    auto* view = new QWebEngineView(&place);
    view->setObjectName(QStringLiteral("WebBrowser1View"));
    place.layout()->addWidget(view);
    return view;
}
