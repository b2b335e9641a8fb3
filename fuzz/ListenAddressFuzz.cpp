// libFuzzer target: arbitrary bytes as MetricsListen's ADDR:PORT, and as MetricsFile's path.
#include "config/ListenAddress.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<ListenAddress> address = ParseListenAddress(text)) {
        // A port the system can bind, and the text it is written back as reads the same again.
        if (address->port == 0 || address->address.isNull())
            std::abort();
        const std::optional<ListenAddress> again = ParseListenAddress(address->text());
        if (!again || again->port != address->port || again->address != address->address)
            std::abort();
    }
    if (IsMetricsFilePath(text) && !text.startsWith(u'/'))
        std::abort();
    return 0;
}
