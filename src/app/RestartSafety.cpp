#include "app/RestartSafety.h"

#include "core/Language.h"
#include "history/PreviousRun.h"
#include "link/LinkSearch.h"

#include <QFileInfo>

namespace {

constexpr char kDryRunMark[] = "DRY RUN";

} // namespace

RestartSafety::RestartSafety(MonitorState& state, RunLog& log, LinkSearch& link,
                             ExtraSettingsLoad settings, Clock clock, StatusSink status,
                             Parts parts, RunMode mode)
    : state_(state), log_(log), link_(link), clock_(std::move(clock)), status_(std::move(status)),
      parts_(std::move(parts)), mode_(mode),
      history_(QFileInfo(log.filePath()).absolutePath(), *parts_.files) {
    heard_ = log_.events().Subscribe([this](const event::Event& event) { heard(event); });
    takeSettings(std::move(settings));
    recorder_ = std::make_unique<HistoryRecorder>(
        history_, *parts_.boot, clock_, [this](const event::Event& event) { writeLog(event); },
        parts_.io);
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
            [this](const event::Event& event) { writeLog(event); },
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
        writeLog(event::Note{event::LineId::ExtraSettingsProblem, {problem}});
}

void RestartSafety::writeLog(const event::Event& event) {
    if (started_)
        log_.Write(event);
    else
        early_.push_back(event);
}

void RestartSafety::heard(const event::Event& event) {
    if (const auto* found = std::get_if<event::LinkFound>(&event))
        board_ = found->board;
    else if (std::holds_alternative<event::LinkLost>(event))
        board_.reset();
    else if (const auto* miner = std::get_if<event::MinerRestart>(&event)) {
        // One record per restart, when it is asked (or said, in a dry run): a PC that goes down
        // meanwhile still leaves it.
        if (recorder_ && (miner->stage == event::MinerRestart::Stage::Asked ||
                          miner->stage == event::MinerRestart::Stage::Dry))
            recorder_->RecordMinerRestart(*miner);
    }
}

void RestartSafety::Start() {
    if (started_)
        return;
    const PreviousRun previous = JudgePreviousRun(recorder_->records(), recorder_->bootId());
    started_ = true;
    log_.Write(PreviousRunEvent(previous));
    for (const event::Event& event : std::exchange(early_, {}))
        log_.Write(event);
    if (mode_ == RunMode::Keepalive)
        log_.Write(event::Note{event::LineId::KeepaliveOn, {}});
    if (load_.settings.dryRun)
        sayDryRun();
    recorder_->RecordStart();
    if (load_.settings.dryRun || mode_ == RunMode::Keepalive)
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
        log_.Write(event::Note{event::LineId::DryRunOff, {}});
    refreshStatus();
}

void RestartSafety::sayDryRun() {
    log_.Write(event::Note{event::LineId::DryRunOn, {}});
}

RestartGate::Outcome RestartSafety::request(const ResetReason& reason) {
    if (mode_ == RunMode::Keepalive) {
        log_.Write(event::RestartHeldBack{reason, Tr(state_, "保活模式", "keepalive")});
        return RestartGate::Outcome::HeldBack;
    }
    return gate_->Request(reason);
}

void RestartSafety::RestartAsked(const ResetReason& reason) {
    if (reason.asked == ResetAsk::Schedule)
        scheduleAsked(reason);
    else
        request(reason);
}

void RestartSafety::ResetNow() {
    log_.Write(event::Note{event::LineId::ManualRestart, {}});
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
    if (!board_)
        return {};
    switch (board_->transport) {
    case event::BoardInfo::Transport::Hid:
        return {QStringLiteral("HID"), board_->version};
    case event::BoardInfo::Transport::Serial:
        return {board_->port, board_->version};
    case event::BoardInfo::Transport::None:
        break;
    }
    return {};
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
    const QString mark = statusMark();
    if (!mark.isEmpty())
        text = text.isEmpty() ? mark : mark + QStringLiteral(" · ") + text;
    status_(text, alarm);
}

QString RestartSafety::statusMark() const {
    QStringList marks;
    if (mode_ == RunMode::Keepalive)
        marks << Tr(state_, "保活: 只喂狗, 不检查, 不重启",
                    "KEEPALIVE: feeding only, no checks, no restart");
    if (load_.settings.dryRun)
        marks << QString::fromLatin1(kDryRunMark);
    return marks.join(QStringLiteral(" · "));
}

QString RestartSafety::caption(const QString& base) const {
    return load_.settings.dryRun ? base + QStringLiteral(" - ") + QString::fromLatin1(kDryRunMark)
                                 : base;
}
