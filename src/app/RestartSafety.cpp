#include "app/RestartSafety.h"

#include "core/Language.h"
#include "history/PreviousRun.h"
#include "link/LinkSearch.h"
#include "link/SerialPort.h"

#include <QFileInfo>

namespace {

constexpr char kDryRunMark[] = "DRY RUN";

} // namespace

RestartSafety::RestartSafety(MonitorState& state, RunLog& log, LinkSearch& link,
                             const SerialPort& port, ExtraSettingsLoad settings, Clock clock,
                             StatusSink status, Parts parts)
    : state_(state), log_(log), link_(link), port_(port), clock_(std::move(clock)),
      status_(std::move(status)), parts_(std::move(parts)),
      history_(QFileInfo(log.filePath()).absolutePath(), *parts_.files) {
    takeSettings(std::move(settings));
    recorder_ = std::make_unique<HistoryRecorder>(
        history_, *parts_.boot, clock_, [this](const QString& line) { writeLog(line); }, parts_.io);
    gate_ = std::make_unique<RestartGate>(
        gateSettings(load_.settings),
        RestartGate::Services{
            *recorder_,
            *parts_.sync,
            *parts_.reboot,
            clock_,
            [this](RestartGate::Deadline until) {
                // The log's line and its sync share the bound the record and the sync began.
                const RunLog::WaitsUntil bound(log_, until);
                link_.SendResetCommand();
            },
            [this](const QString& line) { writeLog(line); },
            [this](const QString& text, bool alarm) { gateStatus(text, alarm); },
            [this] { return state_.Language; },
            [this] { return boardLink(); },
        });
}

RestartSafety::~RestartSafety() = default;

RestartGate::Settings RestartSafety::gateSettings(const ExtraSettings& settings) {
    return {settings.dryRun, settings.maxRestartsPerDay, settings.gracefulRebootSeconds};
}

void RestartSafety::takeSettings(ExtraSettingsLoad settings) {
    load_ = std::move(settings);
    for (const QString& problem : load_.problems)
        writeLog(problem);
}

void RestartSafety::writeLog(const QString& line) {
    if (started_)
        log_.WriteLog(line);
    else
        early_ << line;
}

void RestartSafety::Start() {
    if (started_)
        return;
    const PreviousRun previous = JudgePreviousRun(recorder_->records(), recorder_->bootId());
    started_ = true;
    log_.WriteLog(PreviousRunLine(previous, state_.Language));
    for (const QString& line : std::exchange(early_, {}))
        log_.WriteLog(line);
    if (load_.settings.dryRun)
        sayDryRun();
    recorder_->RecordStart();
    if (load_.settings.dryRun)
        refreshStatus();
}

void RestartSafety::End() {
    if (!started_ || ended_)
        return;
    ended_ = true;
    recorder_->RecordEnd();
}

void RestartSafety::Tick() {
    recorder_->Tick();
    gate_->Tick();
}

void RestartSafety::Reload(ExtraSettingsLoad settings) {
    const bool wasDry = load_.settings.dryRun;
    takeSettings(std::move(settings));
    gate_->setSettings(gateSettings(load_.settings));
    if (wasDry == load_.settings.dryRun)
        return;
    if (load_.settings.dryRun)
        sayDryRun();
    else
        log_.WriteLog(Tr(state_, "试运行结束: 复位照常发出", "DRY RUN ended: resets go out"));
    refreshStatus();
}

void RestartSafety::sayDryRun() {
    log_.WriteLog(Tr(state_, "试运行 (DRY RUN): 不会发出复位, 日志只记下本会重启的原因",
                     "DRY RUN: no reset goes out; the log says what would have restarted the PC"));
}

RestartGate::Outcome RestartSafety::request(const ResetReason& reason) {
    return gate_->Request(reason);
}

void RestartSafety::RestartAsked(const ResetReason& reason) {
    if (reason.asked == ResetAsk::Schedule)
        scheduleAsked(reason);
    else
        request(reason);
}

void RestartSafety::ResetNow() {
    log_.WriteLog(Tr(state_, "手动立刻重启!", "Manual Restart!"));
    request({ResetAsk::ResetNow, QStringLiteral("reset-now"),
             Tr(state_, "手动立刻重启", "the Reset now button")});
}

void RestartSafety::scheduleAsked(const ResetReason& reason) {
    const RestartGate::Outcome outcome = request(reason);
    const bool sent = outcome == RestartGate::Outcome::Sent ||
                      (outcome == RestartGate::Outcome::Repeat && !load_.settings.dryRun &&
                       !gate_->gracefulPending() && heldText_.isEmpty());
    scheduleEnds_ = sent;
    // The program goes on feeding: the schedule starts over as after a restart, rather than
    // asking again every second.
    if (!sent)
        state_.RunSeconds = 0;
}

BoardLink RestartSafety::boardLink() const {
    if (!link_.Linked())
        return {};
    const QString port = port_.PortHandle();
    if (port.isEmpty())
        return {QStringLiteral("HID"), QString()};
    // The serial caption ends in the version the board answered the probe with.
    const QString caption = link_.StatusText();
    const qsizetype at = caption.lastIndexOf(QStringLiteral("Ver: "));
    return {port, at < 0 ? QString() : caption.mid(at + 5).trimmed()};
}

void RestartSafety::gateStatus(const QString& text, bool alarm) {
    heldText_ = alarm ? text : QString();
    refreshStatus();
}

void RestartSafety::ShowStatus(const QString& text) {
    statusText_ = text;
    refreshStatus();
}

void RestartSafety::refreshStatus() {
    if (!status_)
        return;
    const bool alarm = !heldText_.isEmpty();
    QString text = alarm ? heldText_ : statusText_;
    if (load_.settings.dryRun)
        text = text.isEmpty() ? QString::fromLatin1(kDryRunMark)
                              : QString::fromLatin1(kDryRunMark) + QStringLiteral(" · ") + text;
    status_(text, alarm);
}

QString RestartSafety::caption(const QString& base) const {
    return load_.settings.dryRun ? base + QStringLiteral(" - ") + QString::fromLatin1(kDryRunMark)
                                 : base;
}
