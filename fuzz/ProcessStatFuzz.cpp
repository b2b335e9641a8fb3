// /proc/<pid>/stat as the application check reads it for windows without _NET_WM_PING.
#include "platform/ProcessState.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray stat(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)platform::ParseProcessRun(stat);
    return 0;
}
