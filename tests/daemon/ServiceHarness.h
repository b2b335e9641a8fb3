#pragma once

#include "support/PtyBoard.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QStringList>

#include <functional>

// One run of a built program (the service or the window) against a pseudo-terminal board, in a
// fresh folder, with no display and a vendor server that refuses connections.
class ServiceHarness {
public:
    ServiceHarness();
    ~ServiceHarness();

    // A program of this build by its name, or any program by its absolute path.
    static QString Program(const char* name);

    // Extra variables (NOTIFY_SOCKET) go in before start.
    void setVariable(const QString& name, const QString& value) { extra_.insert(name, value); }
    bool start(const char* program, const QStringList& arguments = {});
    // Answers the probe until the client has linked, or gives up after timeoutMs.
    bool link(int timeoutMs = 20000);
    // Answers the probe until the first feed byte comes, or gives up after timeoutMs. Reads no
    // file of the run: for runs whose files are not files.
    bool firstFeed(int timeoutMs);
    // Feed bytes that arrive within windowMs.
    QByteArray collect(int windowMs);
    // SIGTERM, then waits for the end.
    bool stop();

    // The --language of a run whose arguments name none: the tests read the log in Chinese, the
    // window's default. Empty: none, the service follows the locale.
    QString language = QStringLiteral("zh");

    TempHome home;
    TempHome roots; // empty /sys and /dev: no HID board, no video cards
    TempHome xdg;
    PtyBoard board{home.file(QStringLiteral("ttyBOARD"))};
    QProcess process;
    QByteArray errors; // everything on standard error so far

private:
    QProcessEnvironment extra_;
};
