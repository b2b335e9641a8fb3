#pragma once

#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "history/HistoryRecord.h"
#include "link/FeedThread.h"
#include "link/SerialPort.h"
#include "support/FakePciTree.h"
#include "support/LinkedClient.h"
#include "support/PtyBoard.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// The program without its window in a temporary folder, in English, with two video cards in a
// PCI tree of its own: the whole road from a check's failure to the reset byte at a board on a
// pseudo-terminal. The test ticks Timer2 itself.
struct SupervisedClient {
    SupervisedClient() {
        pci.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
        pci.AddDevice(0x02, 0x030000, 0x1002, 0x67df);
    }

    // The program, watching windows on `display` (empty: the DISPLAY of this process).
    void Make(const QByteArray& display = {}) {
        Environment env;
        env.home = home.path();
        env.language = 0;
        env.serialPorts = board.linkPath();
        env.sysfsRoot = pci.path();
        env.devfsRoot = home.file(QStringLiteral("dev"));
        env.mode = mode;
        const QByteArray own = qgetenv("DISPLAY");
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        ClientServices services = LinuxClientServices(env);
        services.endProgram = [this] { ++ended; };
        if (adjustServices)
            adjustServices(services);
        app = std::make_unique<ClientApp>(env, std::move(services));
        own.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", own);
    }

    // Linked, with the feed and the tick left to the test: only resets come down the line.
    void StartLinked() {
        ::StartLinked(*app, board);
        app->parts().link.feed->Stop();
        app->supervisionTimer().stop();
    }

    // Ticks Timer2 once with RunSeconds becoming `second`.
    void TickAt(std::int32_t second) {
        app->state().RunSeconds = second - 1;
        app->SupervisionSecond();
    }

    // Whether the reset byte reaches the board within `limit`, the event loop running meanwhile.
    bool ResetArrives(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        QByteArray line;
        return WaitUntil(
            [&] {
                line += board.drain();
                return line.contains(char(0xFF));
            },
            limit);
    }

    QString runLog() const { return QString::fromUtf8(home.read(QStringLiteral("RunLog.txt"))); }

    // The reset records of ResetHistory.jsonl.
    QList<HistoryRecord> resets() const {
        QList<HistoryRecord> records;
        for (const QByteArray& line : home.read(QStringLiteral("ResetHistory.jsonl")).split('\n')) {
            const std::optional<HistoryRecord> record = ParseRecordLine(line);
            if (record && record->kind == HistoryKind::Reset)
                records << *record;
        }
        return records;
    }

    TempHome home;
    FakePciTree pci;
    PtyBoard board{home.file(QStringLiteral("ttyBOARD"))};
    std::unique_ptr<ClientApp> app;
    RunMode mode = RunMode::Watch; // set before Make
    // Puts a service of the test's own in place of the machine's (set before Make).
    std::function<void(ClientServices&)> adjustServices;
    int ended = 0;
};
