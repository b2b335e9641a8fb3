#pragma once

#include <QString>
#include <QUrl>

// Addresses on the vendor's web server. `vendorHost` is a host name, or host:port.

// The usage report: serial, computer name, client type and version. The values are
// percent-encoded, so a computer name holding "&" or "#" cannot rewrite the query.
QUrl UsageReportAddress(const QString& vendorHost, const QString& deviceSn,
                        const QString& computerName, const QString& versionText);

QUrl AdPageAddress(const QString& vendorHost);
