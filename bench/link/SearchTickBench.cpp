// The time of one Timer1 tick of the link search with 16 ports that never answer: 8 missing
// devices and 8 silent pseudo-terminals, plus a few foreign HID devices in the hidraw tree.
#include "BenchLinkParts.h"
#include "HidTree.h"
#include "link/LinkSearch.h"
#include "support/PtyBoard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Figures {
    double meanUs;
    double medianUs;
    double p99Us;
    double maxUs;
};

Figures Measure(const QStringList& ports, const QString& root, int ticks) {
    BenchLinkParts parts(ports, root);
    LinkSearch link(parts.state, parts.log, parts.transports(), {}, nullptr);

    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(ticks));
    QElapsedTimer timer;
    for (int i = 0; i < ticks; ++i) {
        timer.start();
        link.Timer1Tick();
        us.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        QCoreApplication::processEvents(); // what the event loop does between two ticks
    }
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (const double v : us)
        sum += v;
    return {sum / static_cast<double>(us.size()), us[us.size() / 2], us[us.size() * 99 / 100],
            us.back()};
}

void Print(const char* what, const Figures& f) {
    std::printf("%-28s mean %7.1f us  median %7.1f us  p99 %8.1f us  max %8.1f us\n", what,
                f.meanUs, f.medianUs, f.p99Us, f.maxUs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString dir = root.path();

    for (int n = 0; n < 4; ++n) {
        boardsim::HidNode node;
        node.sysfsRoot = (dir + QStringLiteral("/sys")).toStdString();
        node.devfsRoot = (dir + QStringLiteral("/dev")).toStdString();
        node.number = n;
        node.vendor = 0x046D;
        node.product = static_cast<std::uint16_t>(0xC520 + n);
        node.descriptor = boardsim::BoardReportDescriptor();
        std::string error;
        if (!boardsim::CreateHidNode(node, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }

    std::vector<std::unique_ptr<PtyBoard>> ptys;
    QStringList missing, silent, mixed;
    const QStringList none(16, QString()); // no device behind any COM name: the HID pass alone
    for (int i = 0; i < 16; ++i) {
        ptys.push_back(std::make_unique<PtyBoard>(dir + QStringLiteral("/ttySILENT%1").arg(i)));
        if (!ptys.back()->plug())
            return 1;
        missing << dir + QStringLiteral("/ttyNONE%1").arg(i);
        silent << ptys.back()->linkPath();
        mixed << (i % 2 ? ptys.back()->linkPath() : missing.back());
    }

    const int ticks = 3200; // 100 passes over the 16 ports
    std::printf("One search tick (Timer1), %d ticks, 4 foreign HID devices in the tree:\n", ticks);
    Print("HID pass only (no ports)", Measure(none, dir, ticks));
    Print("16 missing ports", Measure(missing, dir, ticks));
    Print("16 silent pseudo-terminals", Measure(silent, dir, ticks));
    Print("8 missing + 8 silent", Measure(mixed, dir, ticks));
    return 0;
}
