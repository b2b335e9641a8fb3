#include "app/ClientApp.h"

#include "app/RestartSafety.h"
#include "app/TitleCapture.h"
#include "checks/AppLivenessCheck.h"
#include "checks/CheckList.h"
#include "checks/HostCheck.h"
#include "checks/VideoCardWatch.h"
#include "config/ExtraSettings.h"
#include "config/StartupShortcut.h"
#include "core/Events.h"
#include "core/Language.h"
#include "core/RunTimeDisplay.h"
#include "core/SupervisionTick.h"
#include "link/FeedThread.h"
#include "link/HidTransport.h"
#include "link/LinkSearch.h"
#include "link/SerialPort.h"
#include "link/SerialTransport.h"
#include "platform/ProcessState.h"
#include "web/DeviceSerial.h"
#include "web/NetworkBrowser.h"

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
      runLog_(state_, logBox_, FileIn(env_, env_.runLogFile, "RunLog.txt"), files_, clock_,
              io_.get()),
      config_(
          state_, settings_, FileIn(env_, env_.configFile, "config.inf"), *files_,
          [this](const QString& message) { tellUser(message); },
          [this](const event::Event& event) {
              // Every run starts with its start line: what loading said before it follows it.
              if (state_.LogStarted)
                  runLog_.Write(event);
              else
                  startUpLines_.push_back(event);
          }),
      services_(std::move(services)), browser_(services_.browser) {
    feedHeard_ = runLog_.events().Subscribe([this](const event::Event& event) {
        if (const auto* fed = std::get_if<event::FeedSent>(&event))
            lastFeed_ = fed->at;
    });
    timer1_.setInterval(kTimer1Interval);
    timer2_.setInterval(kTimer2Interval);
    // Its tick stamps the feed's gate: a coarse timer may fire up to 5 % late.
    timer2_.setTimerType(Qt::PreciseTimer);
    timer3_.setInterval(kTimer3Interval);
    connect(&timer1_, &QTimer::timeout, this, &ClientApp::Timer1Tick);
    connect(&timer2_, &QTimer::timeout, this, &ClientApp::Timer2Tick);
    connect(&timer3_, &QTimer::timeout, this, &ClientApp::Timer3Tick);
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
    buildLink();
    // brindlecove.ini once, handed to what uses it; it can switch these on too, the command
    // line only ever adds to it.
    ExtraSettingsLoad extra = ReadExtraSettings(config_.filePath(), env_.extraOptions);
    env_.noAutostart = env_.noAutostart || extra.settings.noAutostart;
    env_.noReport = env_.noReport || extra.settings.noReport;
    // Restart safety: every reset passes its gate.
    safety_ = std::make_unique<RestartSafety>(
        state_, runLog_, *link_, std::move(extra), clock_,
        [this](const QString& text, bool alarm) {
            if (view_) {
                view_->setStatusText(text);
                view_->setStatusAlarm(alarm);
            }
        },
        RestartSafety::Parts{std::move(services_.boot), std::move(services_.sync),
                             std::move(services_.reboot), files_, io_.get()});
    buildChecks();
    // Save ends a title capture by turning the AutoGet colour back.
    connect(&settings_, &SettingsControls::autoGetGreenChanged, this, [this](bool green) {
        if (!green)
            timer3_.stop();
    });
    updateDownload_ = std::make_unique<UpdateDownload>(
        state_, env_.home,
        [this](const QString& text, const QString& title) {
            if (view_)
                view_->showMessage(title, text);
            else
                tellUser(text, event::Severity::Info);
        },
        [this](const event::Event& event) { runLog_.Write(event); });
}

ClientApp::~ClientApp() {
    // The last lines and the end record get their bounded time before what they use goes; the
    // worker itself goes last, as a line may still come while the parts are taken down.
    io_->Drain(std::chrono::steady_clock::now() + IoWorker::kStopWait);
}

void ClientApp::buildLink() {
    const auto log = [this](const event::Event& event) { runLog_.Write(event); };
    // The serial configuration failures keep their box (Chinese only, whatever the flag).
    const auto messageBox = [this](const QString& text) {
        if (view_)
            view_->showMessage(QStringLiteral("Brindlecove"), text);
        else
            tellUser(text);
    };
    serialPort_ = std::make_unique<SerialPort>(state_, *services_.serialLine, services_.serialPorts,
                                               messageBox, log);
    hidTransport_ = std::make_unique<HidTransport>(*services_.hidrawBus, log);
    serialTransport_ = std::make_unique<SerialTransport>(*serialPort_);
    LinkSearch::Timers timers{[this] {
                                  timer1_.stop();
                                  feedThread_->Start();
                                  // Already running after a lost link: its second goes on.
                                  if (!timer2_.isActive())
                                      timer2_.start();
                              },
                              [this] {
                                  feedThread_->Stop();
                                  timer1_.start();
                              }};
    // The HID device first: a board that shows both ways is used as the HID device.
    link_ = std::make_unique<LinkSearch>(
        state_, runLog_, std::vector<BoardTransport*>{hidTransport_.get(), serialTransport_.get()},
        timers, [this](const QString& text) { showStatus(text); });
    // The feed leaves the event loop but follows it: a core that stops answering stops the feed.
    feedThread_ = std::make_unique<FeedThread>([this] { return link_->FeedFromThread(); },
                                               [this] {
                                                   QMetaObject::invokeMethod(
                                                       this,
                                                       [this] {
                                                           if (!shutDown_)
                                                               link_->FeedLost();
                                                       },
                                                       Qt::QueuedConnection);
                                               });
    // A changed timeout reaches the board with the next feed.
    connect(&settings_, &SettingsControls::tmoutPositionChanged, this,
            [this] { link_->TakeFeedByte(); });
}

bool ClientApp::feeding() const {
    return feedThread_->Running();
}

void ClientApp::buildChecks() {
    EndProgram = [] { platform::EndProcessNow(0); };
    // The checks log their own lines; their outcome events have no listener here yet.
    checks_ = std::make_unique<CheckList>(Check::Sinks{
        {}, [this](const event::ResetReason& reason) { safety_->RestartAsked(reason); }});
    // The checks, in the order the tick runs them when several are due.
    videoWatch_ = checks_->Add(
        std::make_unique<VideoCardWatch>(state_, runLog_, *services_.videoControllers,
                                         [this] { return settings_.checkVideoCard() == 1; }));
    appCheck_ = checks_->Add(std::make_unique<AppLivenessCheck>(
        state_, runLog_, *services_.windows, [this] { return windowsWatched(); },
        services_.procRoot));
    hostCheck_ = checks_->Add(std::make_unique<HostCheck>(state_, runLog_, *services_.resolver));
    supervision_ = std::make_unique<SupervisionTick>(
        state_, runLog_, checks_->scheduled(),
        SupervisionTick::Hooks{
            [this] { refreshView(); },
            [this](const event::ResetReason& reason) { safety_->RestartAsked(reason); },
            [this] {
                if (safety_->scheduleEnds()) // not while a dry run, budget or reboot keeps it
                    EndProgram();
            },
        });
    titleCapture_ = std::make_unique<TitleCapture>(
        state_, *services_.windows,
        TitleCapture::View{
            [this] { return view_ ? view_->nativeWindowId() : 0u; },
            [this] { return safety_->caption(WindowCaption()); },
            [this](const QString& title) { settings_.setTextAppname(title); },
            [this](const QString& text) { showStatus(text); },
            [this](bool green) { settings_.setAutoGetGreen(green); },
            [this](bool running) {
                if (running)
                    timer3_.start();
                else
                    timer3_.stop();
            },
        },
        QCoreApplication::applicationPid());
}

void ClientApp::RequestRestart(const event::ResetReason& reason) {
    safety_->RestartAsked(reason);
}

void ClientApp::CommandTestAppClick() {
    appCheck_->RunNow();
}

void ClientApp::CommandTestLinkClick() {
    hostCheck_->RunNow();
}

void ClientApp::CommandVideoCardListClick() {
    videoWatch_->GetGraphicsCardList();
}

void ClientApp::CommandAutoGetClick() {
    titleCapture_->AutoGetClick();
}

void ClientApp::Command1Click() {
    safety_->ResetNow();
}

void ClientApp::setView(ClientView& view) {
    view_ = &view;
}

QString ClientApp::WindowCaption() {
    return QStringLiteral("Brindlecove V") + QString::number(kProgramVersion, 'f', 3);
}

QString ClientApp::VersionText() {
    return QString::number(kProgramVersion);
}

void ClientApp::StartUp() {
    if (view_)
        view_->moveToTopLeft();
    state_.LogStarted = 0;
    state_.LinkLogged = 0;
    if (view_)
        view_->setWindowCaption(safety_->caption(WindowCaption()));
    // Sent with the usage report at the end; never stops start-up (no adapter gives "5").
    const DeviceSerial deviceSerial = ComputeDeviceSerial(*services_.networkInterfaces);
    const QString versionText = VersionText();
    state_.Language = env_.language;
    state_.TimeoutUnits = 0;
    config_.LoadConfig();
    if (settings_.checkMinimize() == 1 && view_)
        view_->minimize();
    std::optional<event::Note> shortcutProblem;
    if (!env_.executablePath.isEmpty() && services_.autostart) {
        if (!env_.noAutostart)
            shortcutProblem = CreateStartupShortcut(*services_.autostart, env_.executablePath);
        // The entry as it stands decides the label: one left out, disabled by the user or not
        // written does not start the program.
        autoRuns_ = StartupShortcutStartsProgram(*services_.autostart, env_.executablePath);
    }
    applyLanguageTable(true);
    state_.LastBootText = RunTimeDisplay::LastBootText(state_.Language, clock_());
    runLog_.Write(event::Note{event::LineId::SystemStartup, {}});
    safety_->Start(); // the previous run's line, then the start record
    // What the steps before the first log line could not do or had to say, in their order.
    if (const std::optional<event::Note> note = deviceSerial.LogEvent())
        runLog_.Write(*note);
    for (const event::Event& event : std::exchange(startUpLines_, {}))
        runLog_.Write(event);
    if (shortcutProblem)
        runLog_.Write(*shortcutProblem);
    // The service says at once when it cannot watch the window it is asked to.
    windowsWatched();
    RefreshStatus();
    state_.State = StateNormal;
    // A default save that failed leaves Save to try again.
    settings_.setSaveEnabled(config_.startUpSaveFailed());
    if (!env_.vendorHost.isEmpty() && !env_.noReport) {
        if (!browser_) {
            ownBrowser_ = std::make_unique<NetworkBrowser>();
            browser_ = ownBrowser_.get();
        }
        vendorPages_ = std::make_unique<VendorPages>(state_, *browser_, env_.vendorHost);
        vendorPages_->SendUsageReport(deviceSerial.sn, env_.computerName, versionText);
    }
    // The link search runs from load until the board is found.
    timer1_.start();
}

void ClientApp::ShutDown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    timer1_.stop();
    feedThread_->Stop();
    timer2_.stop();
    timer3_.stop();
    safety_->End();    // the end record of a clean end
    link_->ShutDown(); // the port and the HID handle
}

void ClientApp::ReloadConfig() {
    runLog_.Write(event::Note{event::LineId::SettingsReadAgain, {}});
    config_.LoadConfig(ConfigFile::Load::Reload);
    // brindlecove.ini as a whole, on top of what runs.
    safety_->Reload(ReadExtraSettings(config_.filePath(), env_.extraOptions, &safety_->settings()));
    RefreshStatus();
}

bool ClientApp::windowsWatched() {
    if (!env_.headless || services_.windows->error().isEmpty())
        return true;
    if (!state_.AppName.isEmpty() && windowsUnwatched_.First()) {
        runLog_.Write(event::Note{event::LineId::NoDisplayForChecks, {services_.windows->error()}});
    }
    return false;
}

void ClientApp::Label2Click() {
    updateDownload_->Start();
}

void ClientApp::RefreshStatus() {
    videoWatch_->Check(settings_.checkVideoCard() == 1);
    refreshView();
}

void ClientApp::refreshView() {
    if (view_ && view_->showsTimeLabels()) {
        // Each caption set costs the window a re-layout and a repaint, every second.
        if (state_.LastBootText != shownLastBoot_) {
            shownLastBoot_ = state_.LastBootText;
            view_->setLastBootText(shownLastBoot_);
        }
        QString runTime = RunTimeDisplay::RunningTimeText(state_.Language, state_.RunSeconds,
                                                          state_.TimedRestartDays);
        if (runTime != shownRunTime_) {
            shownRunTime_ = std::move(runTime);
            view_->setTotalRunTimeText(shownRunTime_);
        }
    }
    applyLanguageTable(false);
}

void ClientApp::Timer1Tick() {
    link_->Timer1Tick();
}

void ClientApp::TMRCommTick() {
    link_->TMRCommTick();
}

void ClientApp::Timer2Tick() {
    // The core's loop has answered: the feed goes on for the gate from now.
    feedThread_->Heartbeat();
    link_->TakeFeedByte();
    link_->SayFeeds(); // the feed's thread's feeds, as events on this thread
    runLog_.Poll();    // what the writes' thread met since
    supervision_->Tick();
    safety_->Tick();
}

void ClientApp::Timer3Tick() {
    titleCapture_->Timer3Tick();
}

void ClientApp::applyLanguageTable(bool startUpOnlyRows) {
    if (!view_)
        return;
    // The refresh's rows change only with the language.
    if (!startUpOnlyRows) {
        if (refreshedLanguage_ == state_.Language)
            return;
        refreshedLanguage_ = state_.Language;
    }
    for (const LanguageRow& row : LanguageTable::Rows()) {
        if (LanguageTable::SetByStartUpOnly(row) == startUpOnlyRows)
            view_->setLanguageText(row, LanguageTable::Text(row, state_.Language, autoRuns_));
    }
}

void ClientApp::showStatus(const QString& text) {
    safety_->ShowStatus(text); // DRY RUN and a held-back restart go on top
}

void ClientApp::tellUser(const QString& message, event::Severity severity) {
    logBox_.appendLine(message, severity);
    logBox_.moveCaretToEnd();
}

LogBox& ClientApp::ViewLogBox::box() const {
    if (app_.view_)
        return app_.view_->logBox();
    return app_.memoryBox_;
}
