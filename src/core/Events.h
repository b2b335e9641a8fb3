#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <variant>

// What happens in the client, as values. The core emits them; the run log's lines (both
// languages), the journal's priorities, the status line, the reset history and the metrics are
// each made from them by their consumer, so no consumer reads another's text.
namespace event {

// How much a person needs to know; the service's journal priority follows from it.
enum class Severity { Info, Notice, Warning, Error };

// The board as it was found.
struct BoardInfo {
    enum class Transport { None, Hid, Serial };
    Transport transport = Transport::None;
    QString port;    // the serial device's name; empty for HID
    QString version; // what the board answered the probe with; empty when it does not say
};

struct LinkFound {
    BoardInfo board;
};

struct LinkLost {
    BoardInfo board;
};

struct FeedSent {
    std::chrono::steady_clock::time_point at;
};

struct FeedFailed {
    QString why;
};

// Who asked for a reset. Checks and the schedule count against the restart budget and may take a
// graceful reboot first; a person's Reset now and Test buttons go out at once.
enum class ResetAsk { Check, Schedule, ResetNow, TestButton };

// Given by the asker, never guessed afterwards.
struct ResetReason {
    ResetAsk asked = ResetAsk::Check;
    QString code;  // short and fixed, for tools: "app-stopped", "card-lost"…
    QString words; // for people: the window title, the host name, the card, the days…
};

// One run of one check. `check` is the check's id ("app", "host", "video", …).
struct CheckOutcome {
    QString check;
    bool passed = true;
    bool byTestButton = false;
    QString reason; // what was seen, for people
    Severity severity = Severity::Info;
};

struct RestartAsked {
    ResetReason reason;
};

struct RestartHeldBack {
    ResetReason reason;
    QString why;
};

struct RestartDry {
    ResetReason reason;
};

struct SettingsChanged {
    QStringList keys;
};

struct FileProblem {
    QString path;
    QString what;
    Severity severity = Severity::Error;
};

using Event = std::variant<LinkFound, LinkLost, FeedSent, FeedFailed, CheckOutcome, RestartAsked,
                           RestartHeldBack, RestartDry, SettingsChanged, FileProblem>;

} // namespace event
