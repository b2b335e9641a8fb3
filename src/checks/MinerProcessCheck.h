#pragma once

#include "checks/Check.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "core/SaidOnce.h"
#include "platform/FileSync.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The miner's process, for rigs whose miner has no window of its own (a terminal, a service): at
// second 55 of every minute, as the window check, a process named ProcessName (its comm, or the
// base name of its command's first word) and the process whose number PidFile holds must exist,
// neither stopped nor a zombie. A failure is the window check's: its state, its line with the
// process in place of the title, its restart. It needs no display, so the service without one
// keeps it. A process that exists but whose entry under the /proc root cannot be read (hidepid)
// passes, as it does for the window check; so does a name not found under a /proc root that hides
// other users' processes (no pid 1 in it), said once. PidFile is read only when it is a regular
// file, without waiting: a FIFO, a device or a folder there is a mistake in the settings, said
// once and not held against the miner.
class MinerProcessCheck final : public Check {
public:
    struct Target {
        QString name;
        QString pidFile;
        bool watched() const { return !name.isEmpty() || !pidFile.isEmpty(); }
    };
    // The target as the settings say now: read on every round, so a reload takes effect.
    using Watched = std::function<Target()>;

    // Second 55 of every minute, as the window check.
    static constexpr CheckSchedule kSchedule{60, 55};

    MinerProcessCheck(MonitorState& state, RunLog& log, Watched watched,
                      const platform::FileSync& files, QString procRoot = QStringLiteral("/proc"));

    QString id() const override { return QStringLiteral("process"); }
    QStringList settings() const override {
        return {QStringLiteral("ProcessName"), QStringLiteral("PidFile")};
    }
    CheckSchedule schedule() const override { return kSchedule; }
    void RunScheduled() override { run(false); }
    void RunNow(std::function<void()> done = {}) override;
    // Its count is one failure: while held a stopped process is said and nothing is asked.
    void HoldCount(bool held) override { held_ = held; }

    bool watching() const { return watched_ && watched_().watched(); }

    // Why the target does not run, in plain words; empty when it does.
    QString Problem(const Target& target) const;

    // The process number a pid file holds: one positive decimal, blanks around it allowed.
    static std::optional<std::int32_t> ParsePidFile(const QByteArray& text);
    // Whether a process of these comm and cmdline bytes carries `name`: its comm, or the base
    // name of its command's first word.
    static bool CarriesName(const QByteArray& comm, const QByteArray& cmdline, const QString& name);

private:
    QString byName(const QString& name) const;
    QString byPidFile(const QString& path) const;
    // The target with a pid file that is no regular file left out, said the first time.
    Target usable(Target target, bool byTestButton);
    void run(bool byTestButton);

    MonitorState& state_;
    Watched watched_;
    const platform::FileSync& files_;
    QString procRoot_;
    bool failed_ = false; // the state says our failure, not the window check's
    bool held_ = false;
    mutable SaidOnce hidden_;
    SaidOnce notAFile_; // by the pid file's path
};
