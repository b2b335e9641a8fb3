// The web view as a module of its own: the window program loads it, and with it Qt WebEngine,
// Quick and the GL stack, only when a page is to be shown.
#include "ui/WebViewLoader.h"
#include "ui/webview/WebEngineBrowser.h"
#include "ui/webview/WebViewPlace.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) BrowserView*
brindlecove_make_web_view(QWidget* place) {
    return new WebEngineBrowser([place] { return CreateWebViewIn(*place); });
}

static_assert(std::is_same_v<decltype(&brindlecove_make_web_view), WebViewLoader::MakeBrowser>);
