// The time of one video card check (the libpci query of the controllers and the comparison), as
// the supervision tick runs it once a second: on a device tree of a mining rig in a temporary
// folder, and on this machine's own /sys.
//
// Usage: brindlecove-bench-video-check [iterations, default 500]

#include "checks/VideoCardWatch.h"
#include "platform/linux/PciVideoControllers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Eight graphics cards behind bridges, with a network and a storage controller.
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
    add(0x020000, 0x8086, 0x15b8);
    add(0x010802, 0x144d, 0xa808);
}

void Measure(const char* what, const QString& sysfsRoot, int iterations) {
    platform::PciVideoControllers controllers(sysfsRoot);
    MonitorState state;
    QTemporaryDir logDir;
    MemoryLogBox box;
    RunLog log(state, box, logDir.filePath(QStringLiteral("RunLog.txt")));
    VideoCardWatch watch(state, log, controllers);
    std::vector<double> micros;
    for (int i = 0; i < iterations; ++i) {
        QElapsedTimer t;
        t.start();
        watch.Check(true);
        micros.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%-28s %4d controllers: median %8.1f us, 95th %8.1f us, max %8.1f us (%d runs)\n",
                what, state.CardCount, micros[micros.size() / 2], micros[micros.size() * 95 / 100],
                micros.back(), iterations);
    if (!box.text().isEmpty())
        std::printf("  log: %s", box.text().toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qtApp(argc, argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 500;
    QTemporaryDir rig;
    MakeRig(rig.path());
    Measure("rig tree (8 cards, 18 dev)", rig.path(), iterations);
    Measure("this machine's /sys", QStringLiteral("/sys"), iterations);
    return 0;
}
