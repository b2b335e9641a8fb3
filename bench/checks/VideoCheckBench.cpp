// The time of one video card check (the count of the controllers and the comparison), as the
// supervision tick runs it once a second: on the device tree of a mining rig in a temporary
// folder, and on this machine's own /sys. The reference, in the same rounds on the same tree, is
// the libpci set-up, bus scan and clean-up that the count used to be.
//
// Usage: brindlecove-bench-video-check [iterations per round, default 500] [rounds, default 7]

#include "checks/VideoCardWatch.h"
#include "platform/linux/LinuxFileSync.h"
#include "platform/linux/PciVideoControllers.h"

extern "C" {
#include <pci/pci.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// 60 devices: eight graphics cards, each behind its own bridge, among the chipset's functions.
void MakeRig(const QString& root) {
    int slot = 0;
    auto add = [&](unsigned cls, unsigned vendor, unsigned device) {
        const QString dir =
            root +
            QStringLiteral("/bus/pci/devices/0000:%1:00.0").arg(++slot, 2, 16, QLatin1Char('0'));
        QDir().mkpath(dir);
        auto hex = [](unsigned v) { return QByteArray("0x") + QByteArray::number(v, 16) + "\n"; };
        Write(dir + QStringLiteral("/class"), hex(cls));
        Write(dir + QStringLiteral("/vendor"), hex(vendor));
        Write(dir + QStringLiteral("/device"), hex(device));
        Write(dir + QStringLiteral("/irq"), "0\n");
    };
    for (int i = 0; i < 8; ++i) {
        add(0x060400, 0x8086, 0xa110);
        add(0x030000, 0x10de, 0x1b80);
    }
    add(0x060000, 0x8086, 0x3e0f); // host bridge
    add(0x020000, 0x8086, 0x15b8); // network
    add(0x010802, 0x144d, 0xa808); // NVMe
    add(0x010601, 0x8086, 0xa352); // SATA
    add(0x0c0330, 0x8086, 0xa36d); // USB
    add(0x040300, 0x8086, 0xa348); // audio
    add(0x0c0500, 0x8086, 0xa323); // SMBus
    add(0x060100, 0x8086, 0xa306); // ISA bridge
    while (slot < 60)
        add(0x088000, 0x8086, 0xa379); // system peripherals
}

[[noreturn]] void OnPciError(char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}

void OnPciWarning(char*, ...) {}

// The former count: a libpci set-up, bus scan, class fill and clean-up.
int LibpciCount(const QByteArray& busPath) {
    pci_access* access = pci_alloc();
    access->method = PCI_ACCESS_SYS_BUS_PCI;
    access->error = OnPciError;
    access->warning = OnPciWarning;
    access->debug = OnPciWarning;
    pci_set_param(access, const_cast<char*>("sysfs.path"), const_cast<char*>(busPath.constData()));
    pci_init(access);
    pci_scan_bus(access);
    int count = 0;
    for (pci_dev* dev = access->devices; dev; dev = dev->next) {
        pci_fill_info(dev, PCI_FILL_IDENT | PCI_FILL_CLASS);
        if ((dev->device_class >> 8) == 0x03)
            ++count;
    }
    pci_cleanup(access);
    return count;
}

double MedianMicros(int iterations, const std::function<void()>& run) {
    std::vector<double> micros;
    for (int i = 0; i < iterations; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        micros.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 2];
}

struct Spread {
    double median, low, high;
};

Spread Summary(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void Measure(const char* what, const QString& sysfsRoot, int iterations, int rounds) {
    platform::PciVideoControllers controllers(sysfsRoot);
    MonitorState state;
    QTemporaryDir logDir;
    MemoryLogBox box;
    RunLog log(state, box, logDir.filePath(QStringLiteral("RunLog.txt")),
               std::make_shared<platform::LinuxFileSync>());
    VideoCardWatch watch(state, log, controllers);
    const QByteArray busPath = (sysfsRoot + QStringLiteral("/bus/pci")).toLocal8Bit();
    const int devices =
        static_cast<int>(QDir(sysfsRoot + QStringLiteral("/bus/pci/devices"))
                             .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                             .size());

    std::vector<double> checks, references, ratios;
    int referenceCount = 0;
    for (int r = 0; r < rounds; ++r) {
        // Alternate the order so that neither side always runs on a warm cache.
        auto runCheck = [&] { return MedianMicros(iterations, [&] { watch.Check(true); }); };
        auto runReference = [&] {
            return MedianMicros(iterations, [&] { referenceCount = LibpciCount(busPath); });
        };
        double check, reference;
        if (r % 2 == 0) {
            check = runCheck();
            reference = runReference();
        } else {
            reference = runReference();
            check = runCheck();
        }
        checks.push_back(check);
        references.push_back(reference);
        ratios.push_back(check / reference);
    }
    const Spread c = Summary(checks), ref = Summary(references), q = Summary(ratios);
    std::printf("%s: %d devices, %d controllers counted (libpci %d); %d rounds of %d\n", what,
                devices, state.CardCount, referenceCount, rounds, iterations);
    std::printf("  check (sysfs count)    median %7.1f us  range %7.1f - %7.1f us  (%.2f us/dev)\n",
                c.median, c.low, c.high, devices ? c.median / devices : 0.0);
    std::printf("  libpci scan (former)   median %7.1f us  range %7.1f - %7.1f us  (%.2f us/dev)\n",
                ref.median, ref.low, ref.high, devices ? ref.median / devices : 0.0);
    std::printf("  check / libpci         median %7.3f     range %7.3f - %7.3f\n", q.median, q.low,
                q.high);
    if (!box.text().isEmpty())
        std::printf("  log: %s", box.text().toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qtApp(argc, argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir rig;
    MakeRig(rig.path());
    Measure("rig tree", rig.path(), iterations, rounds);
    Measure("this machine's /sys", QStringLiteral("/sys"), iterations, rounds);
    return 0;
}
