#pragma once

#include "checks/Check.h"
#include "core/EventSink.h"
#include "platform/CommandRun.h"
#include "platform/UnitRestart.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// The miner restarted before the PC. It stands between the miner's checks (its process, its
// hashrate) and the restart route: the first time a check's count runs out, the miner is restarted
// (its systemd unit, else its command; a dry run only says so) and every check it stands before
// starts its count again once the grace is over. Only when that check's count runs out once more
// does its restart go on to the PC. A pass of the check starts its ladder over.
//
// Nothing here waits: systemd's answer and the command's end come back on the event loop, and the
// grace runs down on the core's second (Tick).
class MinerRemedy {
public:
    static constexpr std::chrono::milliseconds kCommandLimit{30000};
    static constexpr qint64 kMostOutput = 4096;

    struct Settings {
        QString unit;     // NAME.service; used when set
        QString command;  // as written, for the log
        QStringList argv; // the command's words; empty: no usable command
        int graceSeconds = 120;
        bool dryRun = false;
        bool on() const { return !unit.isEmpty() || !argv.isEmpty(); }
    };
    using SettingsSource = std::function<Settings()>;

    MinerRemedy(event::Log log, platform::UnitRestart& units, platform::CommandRun& commands,
                SettingsSource settings, std::chrono::milliseconds commandLimit = kCommandLimit);
    ~MinerRemedy();
    MinerRemedy(const MinerRemedy&) = delete;
    MinerRemedy& operator=(const MinerRemedy&) = delete;

    // Puts the remedy between `check` and `onward` (the sinks it had: its list's): the check's
    // outcomes pass on through it, its restart asks go on only when the ladder says the PC.
    void StandBefore(Check& check, Check::Sinks onward);
    // Timer2: the grace runs down.
    void Tick();

    bool restarting() const { return restarting_; }
    // Seconds until the checks count again; 0 when they count.
    int graceLeft() const { return graceLeft_; }

private:
    struct Ladder {
        Check* check = nullptr;
        Check::Sinks onward;
        bool tried = false; // the miner was restarted for this check's count
    };

    void asked(Ladder& ladder, const event::ResetReason& reason);
    void heard(Ladder& ladder, const event::CheckOutcome& outcome);
    void restartMiner(const Settings& settings, const QString& check, const QString& seen);
    void ended(const event::MinerRestart& end, int graceSeconds);
    void hold(bool held);

    event::Log log_;
    platform::UnitRestart& units_;
    platform::CommandRun& commands_;
    SettingsSource settings_;
    std::chrono::milliseconds commandLimit_;
    std::vector<std::unique_ptr<Ladder>> ladders_;
    bool restarting_ = false;
    bool held_ = false;
    int graceLeft_ = 0;
    // Answers after the remedy is gone do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
