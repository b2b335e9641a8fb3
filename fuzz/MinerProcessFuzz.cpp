// A pid file's bytes and a process's comm and cmdline, as the miner's process check reads them.
#include "checks/MinerProcessCheck.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto pid = MinerProcessCheck::ParsePidFile(bytes); pid && *pid <= 0)
        __builtin_trap(); // never a number kill() would take for a group
    // The first line as comm, the rest as cmdline.
    const qsizetype split = bytes.indexOf('\n');
    const QByteArray comm = split < 0 ? bytes : bytes.left(split + 1);
    const QByteArray cmdline = split < 0 ? QByteArray() : bytes.mid(split + 1);
    (void)MinerProcessCheck::CarriesName(comm, cmdline, QStringLiteral("miner"));
    return 0;
}
