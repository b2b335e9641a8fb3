/*
 * Decides what happens to each reset request, in this order: dry run, then a reset asked by a
 * person, then a pending graceful reboot, then the budget, then the graceful reboot, then the
 * send. Tick ends the graceful wait when its deadline passes and clears the held-back status once
 * the budget frees. last_ folds repeats of one reason within kRepeatSeconds into a single record
 * and log line. pending_ holds the single reset waiting on logind. alive_ lets a late logind
 * answer tell that the gate is gone.
 */
#include "history/RestartGate.h"

#include "core/Language.h"
#include "core/TimeStamp.h"
#include "history/RestartBudget.h"

#include <algorithm>

namespace {

// Resets asked by a person skip the budget, the pending wait and repeat folding.
bool AskedByPerson(ResetAsk asked) {
    return asked == ResetAsk::ResetNow || asked == ResetAsk::TestButton;
}

} // namespace

RestartGate::RestartGate(Settings settings, Services services)
    : settings_(settings), services_(std::move(services)) {}

RestartGate::~RestartGate() = default;

// Dropping the pending reset keeps Tick from sending it while in dry run.
void RestartGate::setSettings(const Settings& settings) {
    settings_ = settings;
    if (settings_.dryRun)
        pending_.reset();
}

// Language 0 is used when no language function is set.
QString RestartGate::tr(const char* chinese, const char* english) const {
    return Tr(services_.language ? services_.language() : 0, chinese, english);
}

RestartGate::Outcome RestartGate::Request(const ResetReason& reason) {
    const QDateTime now = services_.clock();
    // Dry run is checked before everything else, so even a reset asked by a person is only logged.
    if (settings_.dryRun) {
        if (isRepeat(reason, Outcome::DryRun, now))
            return Outcome::Repeat;
        services_.writeLog(event::RestartDry{reason});
        services_.history.RecordReset(reason, services_.boardLink(), true, false, false);
        remember(reason, Outcome::DryRun, now);
        return Outcome::DryRun;
    }
    // This cancels any graceful wait and always records. last_ is left as it was.
    if (AskedByPerson(reason.asked)) {
        pending_.reset();
        send(reason, true);
        return Outcome::Sent;
    }
    // The reset that follows the graceful reboot covers every check that fails meanwhile.
    if (pending_)
        return Outcome::Repeat;
    // Without the earlier runs' resets the budget cannot be kept: held back rather than guessed.
    if (settings_.maxRestartsPerDay > 0 && !services_.history.ReadAgain())
        return holdBack(reason,
                        tr("无法读取重启记录，无法遵守 MaxRestartsPerDay=%1",
                           "the reset history cannot be read, so MaxRestartsPerDay=%1 cannot be "
                           "kept")
                            .arg(settings_.maxRestartsPerDay),
                        now);
    const RestartBudget budget =
        CheckRestartBudget(services_.history.records(), now.toUTC(), settings_.maxRestartsPerDay);
    if (!budget.mayRestart)
        return holdBack(reason,
                        tr("24 小时内已重启 %1 次（MaxRestartsPerDay=%2），%3 后恢复",
                           "%1 restarts within 24 hours (MaxRestartsPerDay=%2), free again at %3")
                            .arg(budget.used)
                            .arg(settings_.maxRestartsPerDay)
                            .arg(TimeStampText(budget.freesAt.toLocalTime())),
                        now);
    // While pending_ is set, every later request from a check returns Repeat until the reset
    // fires.
    if (settings_.gracefulRebootSeconds > 0)
        return askLogind(reason, now);
    // A repeat still sends the byte but writes no record, and last_ keeps its first time. For
    // example, with sends at t=0, 10 and 31 s, the one at 10 is Repeat, and the one at 31 (not
    // under 30) is recorded and remembered.
    const bool repeat = isRepeat(reason, Outcome::Sent, now);
    send(reason, !repeat);
    if (repeat)
        return Outcome::Repeat;
    remember(reason, Outcome::Sent, now);
    return Outcome::Sent;
}

void RestartGate::Tick() {
    // Most seconds there is nothing to wait for: no clock read then.
    if (!pending_ && !heldBackShown_)
        return;
    const QDateTime now = services_.clock();
    // The deadline passed without the PC going down, so the waiting reset goes out now.
    if (pending_ && now >= pending_->deadline)
        firePending(event::Note{event::LineId::RebootOverdue,
                                {QString::number(settings_.gracefulRebootSeconds)}});
    // While held back, the history is read again each tick, and the status line is cleared once
    // the budget allows a restart.
    if (heldBackShown_ && services_.history.ReadAgain() &&
        CheckRestartBudget(services_.history.records(), now.toUTC(), settings_.maxRestartsPerDay)
            .mayRestart) {
        heldBackShown_ = false;
        services_.showStatus(QString(), false);
    }
}

// since >= 0 keeps a clock set back from folding a new request into an old one.
bool RestartGate::isRepeat(const ResetReason& reason, Outcome outcome, const QDateTime& now) const {
    if (!last_ || AskedByPerson(reason.asked))
        return false;
    const qint64 since = last_->time.secsTo(now);
    return last_->asked == reason.asked && last_->code == reason.code &&
           last_->outcome == outcome && since >= 0 && since < kRepeatSeconds;
}

void RestartGate::remember(const ResetReason& reason, Outcome outcome, const QDateTime& now) {
    last_ = Last{reason.asked, reason.code, outcome, now};
}

RestartGate::Outcome RestartGate::holdBack(const ResetReason& reason, const QString& why,
                                           const QDateTime& now) {
    if (isRepeat(reason, Outcome::HeldBack, now))
        return Outcome::Repeat;
    services_.writeLog(event::RestartHeldBack{reason, why});
    services_.history.RecordReset(reason, services_.boardLink(), false, true, false);
    services_.showStatus(tr("重启已暂缓：", "Restart held back: ") + why, true);
    heldBackShown_ = true;
    remember(reason, Outcome::HeldBack, now);
    return Outcome::HeldBack;
}

RestartGate::Outcome RestartGate::askLogind(const ResetReason& reason, const QDateTime& now) {
    // The record is written here with the graceful flag. firePending later sends with record
    // false, so the reset is recorded once.
    services_.history.RecordReset(reason, services_.boardLink(), false, false, true);
    services_.writeLog(event::RebootAsked{reason, settings_.gracefulRebootSeconds});
    pending_ = Pending{reason, now.addSecs(settings_.gracefulRebootSeconds)};
    // An empty error does nothing. Once the gate is destroyed the weak pointer has expired and the
    // answer is ignored.
    services_.reboot.Reboot([this, alive = std::weak_ptr<int>(alive_)](const QString& error) {
        if (error.isEmpty() || alive.expired())
            return;
        // Refused: waiting would only delay the reset.
        if (pending_)
            firePending(event::Note{event::LineId::RebootRefused, {error}});
        else
            services_.writeLog(event::Note{event::LineId::RebootAnswerLate, {error}});
    });
    return Outcome::GracefulAsked;
}

void RestartGate::send(const ResetReason& reason, bool record) {
    // One deadline, fixed here, is shared by the record wait, the sync and sendReset.
    const Deadline until = std::chrono::steady_clock::now() + settings_.diskBound;
    if (record)
        services_.history.RecordReset(reason, services_.boardLink(), false, false, false);
    // A record still on its way is named by the run log's sync, which waits no longer either.
    services_.history.WaitWritten(until);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // The time left is clamped at zero when the record wait already used the whole bound.
    if (!services_.sync.SyncAll(std::max(left, std::chrono::milliseconds{0})))
        services_.writeLog(event::Note{event::LineId::SyncLate, {}});
    if (services_.writeLog)
        services_.writeLog(event::RestartAsked{reason});
    services_.sendReset(until);
}

// pending_ is cleared before sending so that Tick and a late logind answer cannot fire the reset a
// second time.
void RestartGate::firePending(const event::Note& why) {
    const ResetReason reason = pending_->reason;
    pending_.reset();
    services_.writeLog(why);
    send(reason, false);
}
