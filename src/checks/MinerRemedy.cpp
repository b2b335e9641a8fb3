/*
 * Restarts the miner before a check's restart ask may go on to the PC. StandBefore puts a
 * heap-held Ladder in front of each check: outcomes pass through heard, restart asks go to asked.
 * The first ask per ladder restarts the miner and the second goes onward. restartMiner holds every
 * stood-before check's count and restarts through the unit or the command without waiting. The
 * answer comes back to ended, which logs it and sets the grace. Tick counts the grace down and
 * then lifts the hold. alive_ makes answers that come after destruction do nothing.
 */
#include "checks/MinerRemedy.h"

namespace {

// The first line of what the command wrote, for the log.
QString FirstLine(const QByteArray& output) {
    // Trimming first drops leading blank lines: "\n  started\nwarn" becomes "started\nwarn", end
    // is 7, and the result is "started".
    const QByteArray trimmed = output.trimmed();
    const qsizetype end = trimmed.indexOf('\n');
    return QString::fromUtf8(end < 0 ? trimmed : trimmed.first(end)).trimmed();
}

// The empty string means success, and only Exited with status 0 gives it; restartMiner picks Done
// or Failed by that emptiness.
QString CommandFailure(const platform::CommandResult& result, std::chrono::milliseconds limit) {
    using End = platform::CommandResult::End;
    switch (result.end) {
    case End::NotStarted:
        return QStringLiteral("cannot start: ") + result.error;
    case End::TimedOut:
        // The limit is shown in fractional seconds: 30000 ms gives "30", 1500 ms gives "1.5".
        return QStringLiteral("no end within %1 s, killed")
            .arg(std::chrono::duration_cast<std::chrono::duration<double>>(limit).count());
    case End::Crashed:
        return QStringLiteral("ended by a signal");
    case End::Exited:
        return result.exitCode == 0 ? QString()
                                    : QStringLiteral("exit status %1").arg(result.exitCode);
    }
    // Reached only for an end outside the enumerators, which then counts as no failure.
    return {};
}

} // namespace

MinerRemedy::MinerRemedy(event::Log log, platform::UnitRestart& units,
                         platform::CommandRun& commands, SettingsSource settings,
                         std::chrono::milliseconds commandLimit)
    : log_(std::move(log)), units_(units), commands_(commands), settings_(std::move(settings)),
      commandLimit_(commandLimit) {}

MinerRemedy::~MinerRemedy() = default;

void MinerRemedy::StandBefore(Check& check, Check::Sinks onward) {
    // Each Ladder is held by unique_ptr so its address stays fixed as the vector grows; the
    // lambdas below keep a reference to it.
    ladders_.push_back(std::make_unique<Ladder>(Ladder{&check, std::move(onward)}));
    Ladder& ladder = *ladders_.back();
    // The check's own sinks are replaced by the remedy's; the former ones live on in
    // ladder.onward.
    check.Connect(Check::Sinks{
        [this, &ladder](const event::CheckOutcome& outcome) { heard(ladder, outcome); },
        [this, &ladder](const event::ResetReason& reason) { asked(ladder, reason); },
    });
}

void MinerRemedy::Tick() {
    // The grace does not run while a restart is under way; ended sets it.
    if (restarting_ || graceLeft_ <= 0)
        return;
    // Decrement, then compare: 2 becomes 1 on the first tick and 0 on the second, which lifts the
    // hold.
    if (--graceLeft_ == 0)
        hold(false);
}

void MinerRemedy::asked(Ladder& ladder, const event::ResetReason& reason) {
    // With no settings source, Settings{} has an empty unit and argv, so on() is false and every
    // ask goes onward.
    const Settings settings = settings_ ? settings_() : Settings{};
    // Off, or tried once already for this check: the PC's turn.
    if (!settings.on() || ladder.tried) {
        if (ladder.onward.restart)
            ladder.onward.restart(reason);
        return;
    }
    // A held check asks nothing; should one all the same, the miner's restart under way answers.
    if (held_)
        return;
    // Set before the restart, so the same check's next ask, after the grace, goes to the PC.
    ladder.tried = true;
    restartMiner(settings, ladder.check->id(), reason.words);
}

void MinerRemedy::heard(Ladder& ladder, const event::CheckOutcome& outcome) {
    // Every outcome is forwarded whether passed or not; only a pass rearms the miner restart for
    // this ladder.
    if (outcome.passed)
        ladder.tried = false;
    if (ladder.onward.outcome)
        ladder.onward.outcome(outcome);
}

void MinerRemedy::restartMiner(const Settings& settings, const QString& check,
                               const QString& seen) {
    // The unit beats the command when both are set (brindlecove.ini's check says so).
    const bool byUnit = !settings.unit.isEmpty();
    event::MinerRestart restart{event::MinerRestart::Stage::Asked,
                                check,
                                seen,
                                byUnit ? settings.unit : settings.command,
                                {}};
    // Every ladder's check is held, not only the asking one, so no check counts while the miner
    // comes back.
    hold(true);
    const int grace = settings.graceSeconds;
    // A dry run logs its Dry line here and still goes through ended with the grace, so the checks
    // wait as after a real restart.
    if (settings.dryRun) {
        restart.stage = event::MinerRestart::Stage::Dry;
        log_(restart);
        ended(restart, grace);
        return;
    }
    log_(restart);
    restarting_ = true;
    // Each callback copies a weak_ptr to alive_; once the remedy is destroyed, expired() turns a
    // late answer into nothing.
    const std::weak_ptr<int> alive = alive_;
    if (byUnit) {
        units_.Restart(settings.unit, [this, alive, restart, grace](const QString& error) {
            if (alive.expired())
                return;
            event::MinerRestart end = restart;
            end.stage = error.isEmpty() ? event::MinerRestart::Stage::Done
                                        : event::MinerRestart::Stage::Failed;
            end.detail = error;
            ended(end, grace);
        });
        return;
    }
    commands_.Run(settings.argv, commandLimit_, kMostOutput,
                  [this, alive, restart, grace](const platform::CommandResult& result) {
                      if (alive.expired())
                          return;
                      event::MinerRestart end = restart;
                      const QString failure = CommandFailure(result, commandLimit_);
                      const QString said = FirstLine(result.output);
                      end.stage = failure.isEmpty() ? event::MinerRestart::Stage::Done
                                                    : event::MinerRestart::Stage::Failed;
                      // For example, failure "exit status 2" with output "no device" gives "exit
                      // status 2: no device"; success with output "ok" gives "ok"; a failure
                      // without output gives the failure alone.
                      end.detail = failure.isEmpty() || said.isEmpty()
                                       ? failure + said
                                       : failure + QStringLiteral(": ") + said;
                      ended(end, grace);
                  });
}

void MinerRemedy::ended(const event::MinerRestart& end, int graceSeconds) {
    // Cleared first so that Tick runs the grace down from here on.
    restarting_ = false;
    if (end.stage == event::MinerRestart::Stage::Done ||
        end.stage == event::MinerRestart::Stage::Failed)
        log_(end);
    // A miner that was not restarted has nothing to come back from: the checks count at once.
    graceLeft_ = end.stage == event::MinerRestart::Stage::Failed ? 0 : graceSeconds;
    // A grace of 0 or less, or a failed restart, lifts the hold at once; otherwise Tick lifts it.
    if (graceLeft_ <= 0)
        hold(false);
}

void MinerRemedy::hold(bool held) {
    // held_ is what asked consults; each check also gets the flag through HoldCount.
    held_ = held;
    for (const auto& ladder : ladders_)
        ladder->check->HoldCount(held);
}
