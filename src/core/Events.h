#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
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
    QString port;        // the serial device's name; empty for HID
    QString version;     // what the board answered the probe with; empty when it does not say
    int portNumber = -1; // the serial port's number in the search, for the caption
};

struct LinkFound {
    BoardInfo board;
    bool firstThisRun = true; // the run log says only the run's first link
};

struct LinkLost {
    BoardInfo board;
};

// The feed's thread's feeds are said once a second on the core's thread: `count` of them, the
// last at `at`.
struct FeedSent {
    std::chrono::steady_clock::time_point at;
    int count = 1;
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
    QString code;        // short and fixed, for tools: "app-stopped", "card-lost"…
    QString words;       // for people: the window title, the host name, the card, the days…
    QStringList cards{}; // the PCI addresses of the lost video cards, for a lost card
};

// One run of one check. `check` is the check's id ("app", "host", "video", …).
struct CheckOutcome {
    QString check;
    bool passed = true;
    bool byTestButton = false;
    QString reason; // what was seen, for people; the check's run log line
    Severity severity = Severity::Info;
    bool said = true; // a scheduled pass makes no line
    // The figure the run read, for a check that reads one (the miner's hashrate).
    std::optional<double> value = std::nullopt;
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

// The miner restarted before the PC, by its systemd unit or its command: asked, then how it went.
// A dry run says what it would do and does nothing.
struct MinerRestart {
    enum class Stage { Asked, Done, Failed, Dry };
    Stage stage = Stage::Asked;
    QString check;  // the check whose count ran out: "process" or "hashrate"
    QString seen;   // what it saw, as its restart reason says it
    QString how;    // the unit's name, or the command as written
    QString detail; // Failed: what went wrong; Done: the command's first line of output
};

struct SettingsChanged {
    QStringList keys;
};

struct FileProblem {
    // Whose file: the line names it.
    enum class Owner { ResetHistory, RunLog, Metrics };
    QString path;
    QString what;
    Severity severity = Severity::Error;
    Owner owner = Owner::ResetHistory;
};

// A graceful reboot asked of systemd-logind; the reset follows `seconds` later.
struct RebootAsked {
    ResetReason reason;
    int seconds = 0;
};

// How the previous run ended, from the reset history.
struct PreviousRunVerdict {
    enum class End {
        FirstRun,          // no history at all
        RestartedByClient, // a reset went out and the PC booted again since
        ResetNotFollowed,  // a reset went out, but this is still the same boot
        EndedCleanly,      // the window closed or the service was stopped
        SilentEarlierBoot, // neither, on an earlier boot: the board, the power or the kernel
        SilentThisBoot,    // neither, on this boot: the client was killed or crashed
    };
    End end = End::FirstRun;
    QDateTime at;  // the reset's time, or the last time the run was known alive; in shown time
    QString words; // the reset's reason, for the two reset cases
};

// The fixed lines: each id has its words in both languages and its severity; `args` fill in
// what the words leave open, in the order named beside the id ("error": what the system said).
enum class LineId {
    SystemStartup,
    SettingsReadAgain,
    ManualRestart,
    SystemRestart,
    TimedRestart,
    DryRunOn,
    DryRunOff,
    NoDisplayForChecks,        // error
    ServiceWatchdogUnread,     // error
    ServiceManagerUnreachable, // error
    StopSignalUnhandled,       // error
    ReloadSignalUnhandled,     // error
    WebViewNotLoaded,          // error
    DisplayGone,
    AdaptersUnlisted,     // error, device serial
    NoAdapter,            // device serial
    AutostartNotWritten,  // path, error
    ConfigKept,           // file name, why
    ConfigTimeoutNote,    // the note
    ConfigRewritten,      // the old file's copy
    ConfigNotRewritten,   // the file
    UpdateNotWritten,     // file, error
    UpdateFailed,         // address, problem
    SerialPortDenied,     // device, reason
    HidUnwatched,         // problem
    HidDenied,            // device, reason
    HidDescriptorUnread,  // device
    ExtraSettingsProblem, // what brindlecove.ini could not give, as its loader says it
    RebootOverdue,        // seconds
    RebootRefused,        // error
    RebootAnswerLate,     // error, when no reset waits for it any more
    SyncLate,
    NotYetOnDisk,     // what the writes' thread had not finished
    WritesDropped,    // how many
    StderrDropped,    // how many lines
    ProgramStood,     // seconds
    WindowListUnread, // error
    AppHangUnjudged,  // application name
    AppProcessHidden, // process id, application name
    ProcessesHidden,  // process name, /proc root
    PidFileNotAFile,  // the path, what it is instead
    DisplaySilent,    // application name
    CardsUncounted,   // error
    CardsUnlisted,    // error
    CardLost,         // PCI address, name (empty when unknown)
    KeepaliveOn,
    StopLeavesBoardCounting, // the board's timeout in seconds
    SerialPortHeld,          // device, its holders ("PID 12 (ModemManager)…"); empty: not seen
    MetricsNotServed,        // address, error
    ResetNotSent,            // no board linked: the reset went nowhere
};

struct Note {
    LineId id;
    QStringList args;
};

using Event = std::variant<LinkFound, LinkLost, FeedSent, FeedFailed, CheckOutcome, RestartAsked,
                           RestartHeldBack, RestartDry, MinerRestart, SettingsChanged, FileProblem,
                           RebootAsked, PreviousRunVerdict, Note>;

} // namespace event
