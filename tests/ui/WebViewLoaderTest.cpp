#include "ui/WebViewLoader.h"
#include "support/HttpTestServer.h"
#include "support/WaitUntil.h"
#include "web/VendorPages.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kReport = QStringLiteral("/device/GetUseTimes.asp");
const QString kAd = QStringLiteral("/products/watchdog/ad.html");

// WebBrowser1's place in the window: an empty widget with a layout for the view.
struct WebViewLoading : ::testing::Test {
    HttpTestServer server;
    MonitorState state;
    QWidget place;
    QStringList reports;

    void SetUp() override {
        new QVBoxLayout(&place);
        place.resize(392, 110);
        server.respond(kReport, 200, "<html><body>thanks</body></html>");
        server.respond(kAd, 200, "<html><body>ad</body></html>");
    }

    std::unique_ptr<WebViewLoader> Loader(const QString& modulePath) {
        return std::make_unique<WebViewLoader>([this] { return &place; }, modulePath,
                                               [this](const QString& error) { reports << error; });
    }
};

TEST_F(WebViewLoading, TheModuleIsLoadedAtTheFirstAddressAndItsViewGoesIntoThePlace) {
    auto loader = Loader(qEnvironmentVariable("BRINDLECOVE_BUILD_DIR") +
                         QStringLiteral("/brindlecove-webview.so"));
    VendorPages pages(state, *loader, server.hostAndPort());
    EXPECT_EQ(loader->webView(), nullptr) << "nothing is loaded before a page";
    pages.SendUsageReport(QStringLiteral("81001503"), QStringLiteral("MINER01"),
                          QStringLiteral("4.036"));
    ASSERT_NE(loader->webView(), nullptr) << reports.join(' ').toStdString();
    // The document-complete handler reached the view: the report's end brings the page.
    ASSERT_TRUE(WaitUntil([&] { return server.count(kAd) >= 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(server.count(kReport), 1);
    EXPECT_NE(place.findChild<QWidget*>(QStringLiteral("WebBrowser1View")), nullptr);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(WebViewLoading, AModuleThatCannotBeLoadedIsSaidOnceAndThePagesGoOutWithoutIt) {
    auto loader = Loader(QStringLiteral("/nonexistent/brindlecove-webview.so"));
    VendorPages pages(state, *loader, server.hostAndPort());
    pages.SendUsageReport(QStringLiteral("81001503"), QStringLiteral("MINER01"),
                          QStringLiteral("4.036"));
    ASSERT_TRUE(WaitUntil([&] { return server.count(kAd) >= 1; }));
    Settle(std::chrono::milliseconds(300));
    EXPECT_EQ(server.count(kReport), 1);
    EXPECT_EQ(server.count(kAd), 1);
    ASSERT_EQ(reports.size(), 1) << "said once, for the report and the page together";
    EXPECT_TRUE(reports[0].contains(QStringLiteral("brindlecove-webview")))
        << reports[0].toStdString();
    EXPECT_EQ(loader->webView(), nullptr);
    EXPECT_EQ(place.findChild<QWidget*>(QStringLiteral("WebBrowser1View")), nullptr);
}

} // namespace
