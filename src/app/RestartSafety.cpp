#include "app/RestartSafety.h"

#include "core/Language.h"
#include "history/PreviousRun.h"
#include "link/LinkSearch.h"

#include <QFileInfo>

namespace {

constexpr char kDryRunMark[] = "DRY RUN";

} // namespace

RestartSafety::RestartSafety(MonitorState& state, RunLog& log, LinkSearch& link,
                             const QString& configPath, ExtraOverrides options, Clock clock,
                             StatusSink status, Parts parts)
    : state_(state), log_(log), link_(link), configPath_(configPath), options_(std::move(options)),
      clock_(std::move(clock)), status_(std::move(status)), parts_(std::move(parts)),
      history_(QFileInfo(log.filePath()).absolutePath()) {
    heard_ = log_.events().Subscribe([this](const event::Event& event) { heard(event); });
    loadSettings();
    recorder_ = std::make_unique<HistoryRecorder>(
        history_, *parts_.boot, clock_, [this](const event::Event& event) { writeLog(event); });
    gate_ = std::make_unique<RestartGate>(
        gateSettings(load_.settings),
        RestartGate::Services{
            *recorder_,
            *parts_.sync,
            *parts_.reboot,
            clock_,
            [this] { link_.SendResetCommand(); },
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

void RestartSafety::loadSettings(const ExtraSettings* running) {
    load_ =
        MergeExtraSettings(LoadExtraSettings(ExtraSettingsPath(configPath_), running), options_);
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
}

void RestartSafety::Start() {
    if (started_)
        return;
    const PreviousRun previous = JudgePreviousRun(recorder_->records(), recorder_->bootId());
    started_ = true;
    log_.Write(PreviousRunEvent(previous));
    for (const event::Event& event : std::exchange(early_, {}))
        log_.Write(event);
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

void RestartSafety::Reload() {
    const ExtraSettings running = load_.settings;
    const bool wasDry = running.dryRun;
    loadSettings(&running);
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
    return gate_->Request(reason);
}

ResetReason RestartSafety::checkReason(StateCode failed, ResetAsk asked) const {
    switch (failed) {
    case StateAppStopped:
        return {asked, QStringLiteral("app-stopped"),
                Tr(state_, "程序停止运行: ", "application stopped: ") + state_.AppName};
    case StateHostLost:
        return {asked, QStringLiteral("host-unreachable"),
                Tr(state_, "无法访问: ", "cannot reach ") + state_.HttpName};
    case StateCardLost:
        return {asked, QStringLiteral("card-lost"),
                Tr(state_, "显卡丢失, 剩余 %1 块", "a video card was lost, %1 left")
                    .arg(state_.CardCount)};
    default:
        return {asked, QStringLiteral("check-failed"), Tr(state_, "检查失败", "a check failed")};
    }
}

void RestartSafety::CheckFailed(StateCode failed) {
    const ResetAsk asked =
        failed == StateHostLost && testButtons_ > 0 ? ResetAsk::TestButton : ResetAsk::Check;
    request(checkReason(failed, asked));
}

void RestartSafety::ResetNow() {
    log_.Write(event::Note{event::LineId::ManualRestart, {}});
    request({ResetAsk::ResetNow, QStringLiteral("reset-now"),
             Tr(state_, "手动立刻重启", "the Reset now button")});
}

std::function<void()> RestartSafety::TestButtonRunning() {
    ++testButtons_;
    return [this, alive = std::weak_ptr<int>(alive_), done = std::make_shared<bool>(false)] {
        if (alive.expired() || *done)
            return;
        *done = true;
        --testButtons_;
    };
}

void RestartSafety::tickAsked() {
    const std::int64_t restartAt =
        std::int64_t{state_.TimedRestartDays} * 24 * 3600; // as the tick counts it
    if (state_.TimedRestartDays <= 0 || state_.RunSeconds < restartAt) {
        CheckFailed(StateCardLost);
        return;
    }
    const RestartGate::Outcome outcome =
        request({ResetAsk::Schedule, QStringLiteral("schedule"),
                 Tr(state_, "每 %1 天定时重启", "the timed restart every %1 days")
                     .arg(state_.TimedRestartDays)});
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
    if (load_.settings.dryRun)
        text = text.isEmpty() ? QString::fromLatin1(kDryRunMark)
                              : QString::fromLatin1(kDryRunMark) + QStringLiteral(" · ") + text;
    status_(text, alarm);
}

QString RestartSafety::caption(const QString& base) const {
    return load_.settings.dryRun ? base + QStringLiteral(" - ") + QString::fromLatin1(kDryRunMark)
                                 : base;
}
