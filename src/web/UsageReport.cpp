#include "web/UsageReport.h"

namespace {

QString Encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QUrl UsageReportAddress(const QString& vendorHost, const QString& deviceSn,
                        const QString& computerName, const QString& versionText) {
    const QString address = QStringLiteral("http://") + vendorHost +
                            QStringLiteral("/device/GetUseTimes.asp?DeviceSn=") +
                            Encoded(deviceSn) + QStringLiteral("&cpu_name=") +
                            Encoded(computerName) +
                            QStringLiteral("&link_type=Fenwickhollow&version=") +
                            Encoded(versionText) + QStringLiteral("&Logo=0");
    return QUrl(address, QUrl::StrictMode);
}

QUrl AdPageAddress(const QString& vendorHost) {
    return QUrl(QStringLiteral("http://") + vendorHost +
                    QStringLiteral("/products/watchdog/ad.html"),
                QUrl::StrictMode);
}
