#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The miner's figure as its HTTP answer gives it: a JSON document, a JSON pointer (RFC 6901) to
// the value, and the least value that counts as mining. Pure: bytes in, a verdict out.
struct HashrateReading {
    std::optional<double> value; // set when the pointer reached a number
    QString problem;             // what was wrong, in plain words, when there is no value
};

// The number `pointer` names in `body`; the whole document when `pointer` is empty. A top-level
// number is read as well as an object or an array.
HashrateReading ReadHashrate(const QByteArray& body, const QString& pointer);

// What a minimum setting holds: empty means "above 0"; otherwise a number. Nothing when the text
// is not a number.
struct HashrateMinimum {
    double least = 0;
    bool strictlyAbove = true; // the default: any hashrate above zero
};
std::optional<HashrateMinimum> ParseHashrateMinimum(const QString& text);

// Empty when `reading` passes; else what was seen: "hashrate 0 < 1", "hashrate 0 is not above 0",
// or the reading's problem.
QString HashrateFailure(const HashrateReading& reading, const HashrateMinimum& minimum);

// A number as the lines show it: no exponent and no trailing zeros for ordinary figures.
QString HashrateText(double value);
