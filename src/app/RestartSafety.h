#pragma once

#include "config/ExtraSettings.h"
#include "core/EventSink.h"
#include "core/IoWorker.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "core/RunMode.h"
#include "history/HistoryRecorder.h"
#include "history/ResetHistory.h"
#include "history/RestartGate.h"
#include "platform/BootInfo.h"
#include "platform/FileSync.h"
#include "platform/FileSystemSync.h"
#include "platform/GracefulReboot.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LinkSearch;

// The restart safety inside the client: every reset it sends or would send passes the gate (dry
// run, budget, graceful reboot, the record on the disk and the sync before the byte), the reset
// history is written as the client runs (a miner restart the log hears included), and the window
// and the status line say DRY RUN or why a restart is held back. The client calls these few
// methods; the rest stays here.
class RestartSafety {
public:
    using Clock = std::function<QDateTime()>;
    // The view's status line; `alarm` shows it in red.
    using StatusSink = std::function<void(const QString& text, bool alarm)>;

    // What the OS gives, from the client's services.
    struct Parts {
        std::unique_ptr<platform::BootInfo> boot;
        std::unique_ptr<platform::FileSystemSync> sync;
        std::unique_ptr<platform::GracefulReboot> reboot;
        // The history's file, written on `io` when given.
        std::shared_ptr<const platform::FileSync> files;
        IoWorker* io = nullptr;
    };

    // The history goes beside RunLog.txt; `settings` are brindlecove.ini's as the client read them
    // (what they could not give is said after the previous run's line). `link` sends the byte
    // once the gate lets it; the board each record names is the one the log last heard was found.
    // A keepalive run sends no reset at all: it says so at the start and in front of the status
    // line, and a restart asked all the same is logged as held back.
    RestartSafety(MonitorState& state, RunLog& log, LinkSearch& link, ExtraSettingsLoad settings,
                  Clock clock, StatusSink status, Parts parts, RunMode mode = RunMode::Watch);
    ~RestartSafety();

    // Right after the first log line: how the previous run ended, what brindlecove.ini could not
    // give, then the start record.
    void Start();
    // A clean end (the window closed, SIGTERM): the end record, once, and only after Start.
    void End();
    // Timer2: the heartbeat, a graceful reboot's time, the budget freeing itself.
    void Tick();
    // brindlecove.ini read again with config.inf (SIGHUP), read with the running settings: a
    // setting it cannot read keeps its running value.
    void Reload(ExtraSettingsLoad settings);

    // A failed check or the schedule asks for the restart, with the reason it gives.
    void RestartAsked(const ResetReason& reason);
    // The Reset now button: logged as the manual restart, then the gate (which never holds it
    // back, and only says it in a dry run).
    void ResetNow();
    // Whether the scheduled restart may end the program: only once its reset went out. A dry run,
    // a held-back one or one waiting for its graceful reboot keeps the program feeding.
    bool scheduleEnds() const { return scheduleEnds_; }

    // Every status line text passes here: DRY RUN goes in front, a held-back restart stays on top.
    void ShowStatus(const QString& text);
    // The window title: DRY RUN after the caption.
    QString caption(const QString& base) const;

    const ExtraSettings& settings() const { return load_.settings; }
    HistoryRecorder& recorder() { return *recorder_; }
    RestartGate& gate() { return *gate_; }

private:
    static RestartGate::Settings gateSettings(const ExtraSettings& settings);
    // What the settings could not take as written goes to the run log, after the previous run's
    // line while the client starts.
    void takeSettings(ExtraSettingsLoad settings);
    void writeLog(const event::Event& event);
    void heard(const event::Event& event);
    void sayDryRun();
    QString statusMark() const;
    void scheduleAsked(const ResetReason& reason);
    RestartGate::Outcome request(const ResetReason& reason);
    BoardLink boardLink() const;
    void gateStatus(const QString& text, bool alarm);
    void refreshStatus();

    MonitorState& state_;
    RunLog& log_;
    LinkSearch& link_;
    Clock clock_;
    StatusSink status_;
    Parts parts_;
    RunMode mode_;
    ExtraSettingsLoad load_;
    ResetHistory history_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<RestartGate> gate_;

    // Lines from before the first log line, said after the previous run's.
    std::vector<event::Event> early_;
    // The board as the link last found it; none while it is lost.
    std::optional<event::BoardInfo> board_;
    event::EventSink::Subscription heard_;
    bool started_ = false;
    bool ended_ = false;
    bool scheduleEnds_ = true;
    QString statusText_;
    QString heldText_;
    bool shownAlarm_ = false;
};
