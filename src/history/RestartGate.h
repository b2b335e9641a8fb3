#pragma once

#include "history/HistoryRecorder.h"
#include "platform/FileSystemSync.h"
#include "platform/GracefulReboot.h"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Every reset asked for passes here: a dry run only says it, a spent budget (or one that cannot
// be counted, the history being unreadable) holds a check's reset back, a graceful reboot goes
// first when set, and otherwise the record is on the disk and the file systems written out before
// the reset byte leaves. A hung disk delays the byte by diskBound at most, from the decision to the
// byte: the record, the sync and the run log's sync share it, in that order.
class RestartGate {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // What the record, the sync and the log's sync may take in total before the byte goes.
    static constexpr std::chrono::milliseconds kDiskBound{2000};

    struct Settings {
        bool dryRun = false;
        int maxRestartsPerDay = 0;     // 0 = no limit
        int gracefulRebootSeconds = 0; // 0 = off
        std::chrono::milliseconds diskBound = kDiskBound;
    };

    struct Services {
        HistoryRecorder& history;
        platform::FileSystemSync& sync;
        platform::GracefulReboot& reboot;
        std::function<QDateTime()> clock;
        // Sends the byte; waits for the disk no later than `until`.
        std::function<void(Deadline until)> sendReset;
        event::Log writeLog;
        // The status line: `alarm` turns it red; an empty text takes the gate's text back.
        std::function<void(const QString& text, bool alarm)> showStatus;
        std::function<std::uint8_t()> language; // 1 = Chinese
        std::function<BoardLink()> boardLink;
    };

    enum class Outcome {
        Sent,          // recorded, synced, the reset byte sent
        DryRun,        // recorded and logged only
        HeldBack,      // the budget is spent: recorded and logged, nothing sent
        GracefulAsked, // logind asked; the reset follows from Tick unless the PC goes down
        Repeat,        // the same reason again within kRepeatSeconds: see Request
    };

    // The video card state asks every second: within this time the same reason is recorded and
    // logged once (a reset is still sent each time).
    static constexpr qint64 kRepeatSeconds = 30;

    RestartGate(Settings settings, Services services);
    ~RestartGate();

    // Settings read again (SIGHUP, the window). Turning the dry run on drops a reset that waits
    // for its graceful reboot's time.
    void setSettings(const Settings& settings);
    const Settings& settings() const { return settings_; }

    Outcome Request(const ResetReason& reason);
    // The owner's one-second timer: sends the reset once a graceful reboot's time is up, and
    // takes the held-back status back once the budget frees.
    void Tick();

    bool gracefulPending() const { return pending_.has_value(); }

private:
    struct Pending {
        ResetReason reason;
        QDateTime deadline;
    };
    struct Last {
        ResetAsk asked;
        QString code;
        Outcome outcome;
        QDateTime time;
    };

    QString tr(const char* chinese, const char* english) const;
    bool isRepeat(const ResetReason& reason, Outcome outcome, const QDateTime& now) const;
    void remember(const ResetReason& reason, Outcome outcome, const QDateTime& now);
    Outcome holdBack(const ResetReason& reason, const QString& why, const QDateTime& now);
    Outcome askLogind(const ResetReason& reason, const QDateTime& now);
    // The record (unless one was written already), the sync, the byte.
    void send(const ResetReason& reason, bool record);
    void firePending(const event::Note& why);

    Settings settings_;
    Services services_;
    std::optional<Pending> pending_;
    std::optional<Last> last_;
    bool heldBackShown_ = false;
    // Answers from logind after the gate is gone do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
