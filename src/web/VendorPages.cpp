#include "web/VendorPages.h"

#include "web/UsageReport.h"

VendorPages::VendorPages(MonitorState& state, BrowserView& view, QString vendorHost)
    : state_(state), view_(view), vendorHost_(std::move(vendorHost)) {
    view_.SetDocumentComplete([this] { DocumentComplete(); });
}

void VendorPages::SendUsageReport(const QString& deviceSn, const QString& computerName,
                                  const QString& versionText) {
    view_.Navigate(UsageReportAddress(vendorHost_, deviceSn, computerName, versionText));
}

void VendorPages::DocumentComplete() {
    if (state_.AdShown != 0)
        return;
    // Set before the navigation: a view that reports the failed load at once must not loop.
    state_.AdShown = 1;
    view_.Navigate(AdPageAddress(vendorHost_));
}
