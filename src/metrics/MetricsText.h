#pragma once

#include "metrics/MetricsSnapshot.h"

#include <QByteArray>
#include <QString>

// The Prometheus text format, version 0.0.4: each family's HELP and TYPE lines, then its series
// (a family without one is left out); the families in a fixed order and the series by their
// labels, so two renderings of the same values are the same bytes.
namespace metrics_text {

inline constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

QByteArray Render(const MetricsSnapshot& values);

// A label value as the format writes it between its quotes: \ " and the line end escaped.
QByteArray EscapeLabelValue(const QString& value);
// A sample value: integers without a fraction, NaN and the infinities by their names.
QByteArray SampleValue(double value);

} // namespace metrics_text
