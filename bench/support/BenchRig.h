#pragma once

#include "support/FakePciTree.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The rig the footprint benches supervise, as the idle goals set it: the video card check on over
// two cards, the host check on localhost and the application check on the window `appName`.
inline constexpr char kRigAppName[] = "bench-rig-miner";

inline void AddRigCards(FakePciTree& pci) {
    pci.AddDevice(0x01, 0x030000, 0x10de, 0x1b80);
    pci.AddDevice(0x02, 0x030000, 0x1002, 0x67df);
}

inline QByteArray RigConfig(bool minimised) {
    return "timeout=180;//\r\nTimedRestartDays=7;//\r\nHttpName=localhost;//\r\nAppName=" +
           QByteArray(kRigAppName) +
           ";//\r\nVideoCardMonitor=1;//\r\nCheck_Minimize=" + QByteArray(minimised ? "1" : "0") +
           ";//";
}

// The two cards into `pci` and config.inf into the program folder `home`; false when the file
// cannot be written.
inline bool MakeRig(FakePciTree& pci, const QString& home, bool minimised) {
    AddRigCards(pci);
    QFile config(home + QStringLiteral("/config.inf"));
    return config.open(QIODevice::WriteOnly) && config.write(RigConfig(minimised)) >= 0 &&
           config.flush();
}
