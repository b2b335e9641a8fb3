#pragma once

class QWebEngineView;
class QWidget;

// Puts a web view into the window's WebBrowser1 place, which owns it.
QWebEngineView* CreateWebViewIn(QWidget& place);
