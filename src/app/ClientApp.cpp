#include "app/ClientApp.h"

#include "app/StartUpSequence.h"
#include "config/ExtraSettings.h"
#include "config/MinerRestartValues.h"
#include "core/Events.h"
#include "core/Language.h"

#include <QCoreApplication>
#include <QDir>

#include <utility>

namespace {

// The file the environment names, else the one in the program's folder.
QString FileIn(const Environment& env, const QString& chosen, const char* name) {
    return chosen.isEmpty() ? QDir(env.home).filePath(QString::fromLatin1(name)) : chosen;
}

} // namespace

ClientApp::ClientApp(Environment env, ClientServices services, Clock clock, QObject* parent)
    : QObject(parent), env_(std::move(env)), clock_(std::move(clock)), files_(services.files),
      runLog_(state_, presenter_.logBox(), FileIn(env_, env_.runLogFile, "RunLog.txt"), files_,
              clock_, io_.get()),
      config_(
          state_, settings_, FileIn(env_, env_.configFile, "config.inf"), *files_,
          [this](const QString& message) { presenter_.tellUser(message); },
          [this](const event::Event& event) {
              // Every run starts with its start line: what loading said before it follows it.
              if (state_.LogStarted)
                  runLog_.Write(event);
              else
                  startUpLines_.push_back(event);
          }),
      services_(std::move(services)) {
    feedHeard_ = runLog_.events().Subscribe([this](const event::Event& event) {
        if (const auto* fed = std::get_if<event::FeedSent>(&event))
            lastFeed_ = fed->at;
    });
    timer1_.setInterval(kSearchInterval);
    timer2_.setInterval(kSupervisionInterval);
    // Its tick stamps the feed's gate: a coarse timer may fire up to 5 % late.
    timer2_.setTimerType(Qt::PreciseTimer);
    timer3_.setInterval(kCaptureInterval);
    connect(&timer1_, &QTimer::timeout, this, &ClientApp::SearchTick);
    connect(&timer2_, &QTimer::timeout, this, &ClientApp::SupervisionSecond);
    connect(&timer3_, &QTimer::timeout, this, &ClientApp::CaptureTick);
    metricsTimer_.setInterval(kSupervisionInterval);
    connect(&metricsTimer_, &QTimer::timeout, this, &ClientApp::MetricsSecond);
    // Save writes on the writes' thread; what it met comes back to this one.
    config_.setWriter([this](std::function<bool(QString*)> write,
                             std::function<void(bool, const QString&)> done) {
        const IoWorker::Ticket ticket = io_->Post(
            Tr(state_, "设置文件", "the settings file"), [this, write = std::move(write), done] {
                QString error;
                const bool saved = write(&error);
                // The worker stops before this object goes: the context is still here.
                QMetaObject::invokeMethod(
                    this, [done, saved, error] { done(saved, error); }, Qt::QueuedConnection);
            });
        if (ticket == 0)
            done(false, Tr(state_, "等待写入的内容过多", "too many writes are waiting"));
    });
    buildParts();
    // Save ends a title capture by turning the AutoGet colour back.
    connect(&settings_, &SettingsControls::autoGetGreenChanged, this, [this](bool green) {
        if (!green)
            timer3_.stop();
    });
}

ClientApp::~ClientApp() {
    // The last lines and the end record get their bounded time before what they use goes; the
    // worker itself goes last, as a line may still come while the parts are taken down.
    io_->Drain(std::chrono::steady_clock::now() + IoWorker::kStopWait);
}

void ClientApp::buildParts() {
    // The serial configuration failures keep their box (Chinese only, whatever the flag).
    const auto messageBox = [this](const QString& text) {
        presenter_.showMessage(QStringLiteral("Brindlecove"), text);
    };
    LinkSearch::Timers timers{[this] {
                                  timer1_.stop();
                                  parts_.link.feed->Start();
                                  // Already running after a lost link: its second goes on.
                                  if (!timer2_.isActive()) {
                                      lateSecond_.Forget();
                                      timer2_.start();
                                  }
                                  // The metrics' second rides on Timer2's from now: one wakeup.
                                  metricsTimer_.stop();
                              },
                              [this] {
                                  parts_.link.feed->Stop();
                                  timer1_.start();
                              }};
    // The feed leaves the event loop but follows it: a core that stops answering stops the feed.
    parts_.link = BuildClientLink(
        state_, runLog_, services_, messageBox, timers,
        [this](const QString& text) { showStatus(text); },
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!shutDown_)
                        parts_.link.search->FeedLost();
                },
                Qt::QueuedConnection);
        });
    // A changed timeout reaches the board with the next feed.
    connect(&settings_, &SettingsControls::tmoutPositionChanged, this,
            [this] { parts_.link.search->TakeFeedByte(); });

    // brindlecove.ini once, handed to what uses it; it can switch these on too, the command
    // line only ever adds to it.
    ExtraSettingsLoad extra = ReadExtraSettings(config_.filePath(), env_.extraOptions);
    env_.noAutostart = env_.noAutostart || extra.settings.noAutostart;
    env_.noReport = env_.noReport || !SendsUsageReport(env_.headless, extra.settings);
    env_.language = ChosenLanguage(extra.settings, env_.language);
    config_.setReadOnly(env_.configReadOnly);
    // Restart safety: every reset passes its gate.
    parts_.safety = BuildRestartSafety(
        state_, runLog_, *parts_.link.search, std::move(extra), clock_,
        [this](const QString& text, bool alarm) { presenter_.showStatus(text, alarm); }, services_,
        *io_, env_.mode);

    parts_.checks = BuildChecks(
        state_, runLog_, services_,
        CheckWiring{
            [this] { return settings_.checkVideoCard() == 1; },
            [this] { return parts_.safety->settings().cardOffBusIsLost; },
            [this] { return windowsWatched(); },
            [this](const event::ResetReason& reason) { RequestRestart(reason); },
            [this] { presenter_.refresh(); },
            [this] {
                if (parts_.safety->scheduleEnds()) // not while a dry run, budget or reboot keeps it
                    services_.endProgram();
            },
            env_.mode,
            [this] {
                const ExtraSettings& extra = parts_.safety->settings();
                return MinerProcessCheck::Target{extra.processName, extra.pidFile};
            },
            // Read at every fetch, so a reload of brindlecove.ini takes effect at the next one.
            [this] {
                const ExtraSettings& extra = parts_.safety->settings();
                return HashrateSettings{extra.minerUrl, extra.minerValue, extra.minerMinimum,
                                        extra.minerFailures, extra.minerToken};
            },
            // Read at every restart asked, as the hashrate's settings.
            [this] {
                const ExtraSettings& extra = parts_.safety->settings();
                return MinerRemedy::Settings{
                    extra.minerRestartUnit, extra.minerRestartCommand,
                    SplitMinerCommand(extra.minerRestartCommand).value_or(QStringList{}),
                    extra.minerRestartGraceSeconds, extra.dryRun};
            },
        });
    parts_.titleCapture =
        BuildTitleCapture(state_, services_,
                          TitleCapture::View{
                              [this] { return presenter_.view().nativeWindowId(); },
                              [this] { return parts_.safety->caption(WindowCaption()); },
                              [this](const QString& title) { settings_.setTextAppname(title); },
                              [this](const QString& text) { showStatus(text); },
                              [this](bool green) { settings_.setAutoGetGreen(green); },
                              [this](bool running) {
                                  if (running)
                                      timer3_.start();
                                  else
                                      timer3_.stop();
                              },
                          });
    // Before the start-up, whose previous run's line it keeps.
    parts_.metrics = BuildMetrics(runLog_, env_.headless, VersionText(), clock_(), files_);
    parts_.web = BuildWeb(
        state_, env_.home, services_,
        [this](const QString& text, const QString& title) { presenter_.showMessage(title, text); },
        [this](const event::Event& event) { runLog_.Write(event); });
}

bool ClientApp::feeding() const {
    return parts_.link.feed->Running();
}

// Every restart a check or the schedule asks for comes this way to the gate.
void ClientApp::RequestRestart(const event::ResetReason& reason) {
    parts_.safety->RestartAsked(reason);
}

void ClientApp::TestApp() {
    // Without a title the button tests the miner's process, where one is named.
    if (state_.AppName.isEmpty() && parts_.checks.processCheck->watching())
        parts_.checks.processCheck->RunNow();
    else
        parts_.checks.appCheck->RunNow();
}

void ClientApp::TestHost() {
    parts_.checks.hostCheck->RunNow();
}

void ClientApp::ListVideoCards() {
    parts_.checks.videoWatch->GetGraphicsCardList();
}

void ClientApp::CaptureTitle() {
    parts_.titleCapture->AutoGetClick();
}

void ClientApp::ResetNow() {
    parts_.safety->ResetNow();
}

void ClientApp::Save() {
    config_.SaveConfig();
}

void ClientApp::ClearLog() {
    runLog_.Clear();
}

void ClientApp::Log(const event::Event& event) {
    runLog_.Write(event);
}

void ClientApp::setView(ClientView& view) {
    presenter_.setView(view);
}

QString ClientApp::WindowCaption() {
    return QStringLiteral("Brindlecove V") + QString::number(kProgramVersion, 'f', 3);
}

QString ClientApp::VersionText() {
    return QString::number(kProgramVersion);
}

void ClientApp::StartUp() {
    RunStartUp(StartUpSteps{env_, state_, settings_, config_, runLog_, presenter_, services_,
                            parts_, startUpLines_, WindowCaption(), VersionText(), clock_,
                            [this] { return windowsWatched(); }, [this] { RefreshStatus(); },
                            timer1_});
    applyMetrics();
}

void ClientApp::applyMetrics() {
    const ExtraSettings& extra = parts_.safety->settings();
    parts_.metrics->Apply(extra.metricsFile, extra.metricsListen);
    if (!parts_.metrics->on()) {
        metricsTimer_.stop();
        return;
    }
    // Before the first link Timer2 is not running: the metrics keep a second of their own.
    if (!timer2_.isActive() && !metricsTimer_.isActive())
        metricsTimer_.start();
    MetricsSecond(); // the file at once, not a second later
}

void ClientApp::MetricsSecond() {
    parts_.metrics->Second(
        PollMetrics(state_, parts_, settings_.checkVideoCard() == 1, env_.mode, clock_()));
}

void ClientApp::ShutDown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    timer1_.stop();
    parts_.link.feed->Stop();
    timer2_.stop();
    timer3_.stop();
    metricsTimer_.stop();
    parts_.safety->End(); // the end record of a clean end
    // Fed no more, the board counts down from the last timeout it took.
    if (const std::optional<int> seconds = parts_.link.search->BoardTimeoutSeconds())
        runLog_.Write(
            event::Note{event::LineId::StopLeavesBoardCounting, {QString::number(*seconds)}});
    parts_.link.search->ShutDown(); // the port and the HID handle
    parts_.metrics->End();          // the last figures, the feeds up to the end
}

void ClientApp::ReloadSettings() {
    runLog_.Write(event::Note{event::LineId::SettingsReadAgain, {}});
    config_.LoadConfig(ConfigFile::Load::Reload);
    // brindlecove.ini as a whole, on top of what runs.
    parts_.safety->Reload(
        ReadExtraSettings(config_.filePath(), env_.extraOptions, &parts_.safety->settings()));
    applyMetrics();
    RefreshStatus();
}

bool ClientApp::windowsWatched() {
    if (env_.mode == RunMode::Keepalive)
        return false; // nothing is checked: nothing to say about the display either
    if (!env_.headless || services_.windows->error().isEmpty())
        return true;
    if (!state_.AppName.isEmpty() && windowsUnwatched_.First()) {
        runLog_.Write(event::Note{event::LineId::NoDisplayForChecks, {services_.windows->error()}});
    }
    return false;
}

void ClientApp::StartUpdateDownload() {
    parts_.web.updateDownload->Start();
}

void ClientApp::RefreshStatus() {
    parts_.checks.videoWatch->Check(settings_.checkVideoCard() == 1 && env_.mode == RunMode::Watch);
    presenter_.refresh();
}

void ClientApp::SearchTick() {
    parts_.link.search->Timer1Tick();
}

void ClientApp::FeedNow() {
    parts_.link.search->TMRCommTick();
}

void ClientApp::SupervisionSecond() {
    // The core's loop has answered: the feed goes on for the gate from now.
    parts_.link.feed->Heartbeat();
    // The timer's seconds only: a test that ticks by hand is not late.
    if (timer2_.isActive())
        if (const auto stood = lateSecond_.Tick(LateSecond::Clock::now()))
            runLog_.Write(
                event::Note{event::LineId::ProgramStood, {QString::number(stood->count() / 1000)}});
    parts_.link.search->TakeFeedByte();
    parts_.link.search->SayFeeds(); // the feed's thread's feeds, as events on this thread
    runLog_.Poll();                 // what the writes' thread met since
    parts_.checks.tick->Tick();
    parts_.checks.minerRemedy->Tick();
    parts_.safety->Tick();
    if (parts_.metrics->on())
        MetricsSecond();
}

void ClientApp::CaptureTick() {
    parts_.titleCapture->Timer3Tick();
}

void ClientApp::showStatus(const QString& text) {
    parts_.safety->ShowStatus(text); // DRY RUN and a held-back restart go on top
}
