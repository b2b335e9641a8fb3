#pragma once

#include "core/MonitorState.h"
#include "web/BrowserView.h"

#include <QString>

// The usage report sent at start-up and the advertisement page shown after it, once per run.
class VendorPages {
public:
    VendorPages(MonitorState& state, BrowserView& view, QString vendorHost);

    // The last step of start-up.
    void SendUsageReport(const QString& deviceSn, const QString& computerName,
                         const QString& versionText);
    // Each completed load: the first one, whatever page it was, brings up the advertisement page.
    void DocumentComplete();

private:
    MonitorState& state_;
    BrowserView& view_;
    QString vendorHost_;
};
