// The miner's HTTP answer as the hashrate check reads it. The first line is the JSON pointer, the
// rest the body.
#include "checks/HashrateReading.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = input.indexOf('\n');
    const QString pointer = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const HashrateReading reading = ReadHashrate(body, pointer);
    // A reading is a value or a reason, never both, never neither.
    if (reading.value.has_value() == !reading.problem.isEmpty())
        std::abort();
    if (reading.value && !HashrateFailure(reading, HashrateMinimum{}).isEmpty() &&
        *reading.value > 0)
        std::abort();
    return 0;
}
