#pragma once

#include "core/EventSink.h"
#include "core/MonitorState.h"
#include "core/ResetSender.h"
#include "core/RunLog.h"
#include "history/ExtraSettings.h"
#include "history/HistoryRecorder.h"
#include "history/ResetHistory.h"
#include "history/RestartGate.h"
#include "platform/BootInfo.h"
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
// history is written as the client runs, and the window and the status line say DRY RUN or why a
// restart is held back. The client calls these few methods; the rest stays here.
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
    };

    // The history goes beside RunLog.txt, brindlecove.ini is read beside config.inf, the options
    // beat the file. `link` sends the byte once the gate lets it; the board each record names is
    // the one the log last heard was found.
    RestartSafety(MonitorState& state, RunLog& log, LinkSearch& link, const QString& configPath,
                  ExtraOverrides options, Clock clock, StatusSink status, Parts parts);
    ~RestartSafety();

    // Right after the first log line: how the previous run ended, what brindlecove.ini could not
    // give, then the start record.
    void Start();
    // A clean end (the window closed, SIGTERM): the end record, once, and only after Start.
    void End();
    // Timer2: the heartbeat, a graceful reboot's time, the budget freeing itself.
    void Tick();
    // brindlecove.ini read again with config.inf (SIGHUP); a setting it cannot read keeps its
    // running value.
    void Reload();

    // A failed check asks for the restart; a host check started by the Test button is recorded
    // as asked by the button.
    void CheckFailed(StateCode failed);
    // The Reset now button: logged as the manual restart, then the gate (which never holds it
    // back, and only says it in a dry run).
    void ResetNow();
    // Runs around a Test button's check: the done callback to hand it.
    std::function<void()> TestButtonRunning();
    // The supervision tick's sender: a lost card or the schedule.
    ResetSender& tickSender() { return tickSender_; }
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
    class TickSender final : public ResetSender {
    public:
        explicit TickSender(RestartSafety& owner) : owner_(owner) {}
        void SendResetCommand() override { owner_.tickAsked(); }

    private:
        RestartSafety& owner_;
    };

    static RestartGate::Settings gateSettings(const ExtraSettings& settings);
    // A reload passes the running settings: what the file cannot give keeps its running value.
    void loadSettings(const ExtraSettings* running = nullptr);
    void writeLog(const event::Event& event);
    void heard(const event::Event& event);
    void sayDryRun();
    void tickAsked();
    RestartGate::Outcome request(const ResetReason& reason);
    ResetReason checkReason(StateCode failed, ResetAsk asked) const;
    BoardLink boardLink() const;
    void gateStatus(const QString& text, bool alarm);
    void refreshStatus();

    MonitorState& state_;
    RunLog& log_;
    LinkSearch& link_;
    QString configPath_;
    ExtraOverrides options_;
    Clock clock_;
    StatusSink status_;
    Parts parts_;
    ExtraSettingsLoad load_;
    ResetHistory history_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<RestartGate> gate_;
    TickSender tickSender_{*this};

    // Lines from before the first log line, said after the previous run's.
    std::vector<event::Event> early_;
    // The board as the link last found it; none while it is lost.
    std::optional<event::BoardInfo> board_;
    event::EventSink::Subscription heard_;
    bool started_ = false;
    bool ended_ = false;
    int testButtons_ = 0;
    bool scheduleEnds_ = true;
    QString statusText_;
    QString heldText_;
    bool shownAlarm_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
