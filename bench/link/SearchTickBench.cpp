// The time of one Timer1 tick of the link search with no board: 16 ports that never answer
// (silent pseudo-terminals) and 16, 64 or 256 foreign HID devices in the hidraw tree. The first
// tick reads every device's ids; the ticks after it should cost the same whatever the count.
// The search's clock moves 50 ms a tick, as under Timer1, so each silent port takes its probe
// step and 300 ms of answer steps before the next one.
//
// Usage: brindlecove-bench-search-tick [repeats, default 5]
#include "BenchLinkParts.h"
#include "HidTree.h"
#include "link/LinkSearch.h"
#include "support/PtyBoard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kDeviceCounts[] = {16, 64, 256};

struct Figures {
    double firstUs = 0;     // the tick that judges every device
    double probeMeanUs = 0; // the steps that open a port and send the probe
    double probeMaxUs = 0;
    double meanUs = 0;
    double medianUs = 0;
    double p99Us = 0;
    double maxUs = 0;
};

bool MakeForeignDevices(const QString& dir, int count) {
    for (int n = 0; n < count; ++n) {
        boardsim::HidNode node;
        node.sysfsRoot = (dir + QStringLiteral("/sys")).toStdString();
        node.devfsRoot = (dir + QStringLiteral("/dev")).toStdString();
        node.number = n;
        node.vendor = 0x046D;
        node.product = static_cast<std::uint16_t>(0xC000 + n);
        node.descriptor = boardsim::BoardReportDescriptor();
        std::string error;
        if (!boardsim::CreateHidNode(node, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    }
    return true;
}

Figures Measure(const QStringList& ports, const QString& root, int ticks) {
    std::int64_t nowMs = 0;
    BenchLinkParts parts(ports, root, [&nowMs] { return nowMs; });
    LinkSearch link(parts.state, parts.log, parts.transports(), {}, nullptr);

    Figures f;
    QElapsedTimer timer;
    timer.start();
    link.Timer1Tick();
    f.firstUs = static_cast<double>(timer.nsecsElapsed()) / 1000.0;
    QCoreApplication::processEvents();

    std::vector<double> us;
    std::vector<double> probes;
    us.reserve(static_cast<std::size_t>(ticks));
    for (int i = 0; i < ticks; ++i) {
        nowMs += 50;
        const bool held = !parts.serial.PortHandle().isEmpty();
        timer.start();
        link.Timer1Tick();
        us.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        if (!held && !parts.serial.PortHandle().isEmpty())
            probes.push_back(us.back());
        QCoreApplication::processEvents(); // what the event loop does between two ticks
    }
    for (const double v : probes) {
        f.probeMeanUs += v / static_cast<double>(probes.size());
        f.probeMaxUs = std::max(f.probeMaxUs, v);
    }
    link.ShutDown();
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (const double v : us)
        sum += v;
    f.meanUs = sum / static_cast<double>(us.size());
    f.medianUs = us[us.size() / 2];
    f.p99Us = us[us.size() * 99 / 100];
    f.maxUs = us.back();
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Summary(const char* what, const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::printf("  %-34s median %8.1f  range %8.1f .. %8.1f\n", what, Median(v), *lo, *hi);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int ticks = 1120; // 10 passes over the 16 ports, 7 ticks each

    std::map<int, std::unique_ptr<QTemporaryDir>> trees;
    for (const int count : kDeviceCounts) {
        trees[count] = std::make_unique<QTemporaryDir>();
        if (!MakeForeignDevices(trees[count]->path(), count))
            return 1;
    }
    QTemporaryDir ptyDir;
    std::vector<std::unique_ptr<PtyBoard>> ptys;
    QStringList silent;
    const QStringList none(16, QString()); // no device behind any COM name: the HID pass alone
    for (int i = 0; i < 16; ++i) {
        ptys.push_back(
            std::make_unique<PtyBoard>(ptyDir.path() + QStringLiteral("/ttySILENT%1").arg(i)));
        if (!ptys.back()->plug())
            return 1;
        silent << ptys.back()->linkPath();
    }

    // Per device count: the figures of each repeat, in microseconds.
    std::map<int, std::vector<Figures>> withPorts, hidOnly;
    std::vector<double> flatness; // median tick, 256 devices over 16, within one repeat
    std::printf("One search tick (Timer1), %d ticks a run (%d s of search), 16 silent "
                "pseudo-terminals:\n",
                ticks, ticks / 20);
    for (int r = 0; r < repeats; ++r) {
        std::map<int, double> medians;
        for (const int count : kDeviceCounts) {
            const QString dir = trees[count]->path();
            const Figures h = Measure(none, dir, ticks);
            const Figures f = Measure(silent, dir, ticks);
            hidOnly[count].push_back(h);
            withPorts[count].push_back(f);
            medians[count] = f.medianUs;
            std::printf("run %d, %3d HID devices: first tick %7.1f us; then mean %6.1f median "
                        "%6.1f p99 %7.1f max %7.1f us; probe steps mean %7.1f max %7.1f us; "
                        "HID pass alone median %5.2f us\n",
                        r + 1, count, f.firstUs, f.meanUs, f.medianUs, f.p99Us, f.maxUs,
                        f.probeMeanUs, f.probeMaxUs, h.medianUs);
        }
        flatness.push_back(medians[256] / medians[16]);
    }

    std::printf("\nOver %d runs (us; median of the runs and their range):\n", repeats);
    for (const int count : kDeviceCounts) {
        std::vector<double> first, mean, median, p99, max, probe, hid;
        for (const Figures& f : withPorts[count]) {
            probe.push_back(f.probeMeanUs);
            first.push_back(f.firstUs);
            mean.push_back(f.meanUs);
            median.push_back(f.medianUs);
            p99.push_back(f.p99Us);
            max.push_back(f.maxUs);
        }
        for (const Figures& f : hidOnly[count])
            hid.push_back(f.medianUs);
        std::printf("%d HID devices:\n", count);
        Summary("first tick (judges every device)", first);
        Summary("tick mean", mean);
        Summary("tick median", median);
        Summary("tick p99", p99);
        Summary("tick max", max);
        Summary("probe step (opens a port), mean", probe);
        Summary("HID pass alone, median", hid);
    }
    Summary("median tick, 256 over 16 devices", flatness);
    return 0;
}
