#pragma once

#include "app/ClientServices.h"
#include "app/ClientView.h"
#include "app/Environment.h"
#include "config/ConfigFile.h"
#include "config/SettingsControls.h"
#include "core/Events.h"
#include "core/IoWorker.h"
#include "core/LogBox.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "core/SaidOnce.h"
#include "web/BrowserView.h"
#include "web/UpdateDownload.h"
#include "web/VendorPages.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLivenessCheck;
class CheckList;
class FeedThread;
class RestartSafety;
class HidTransport;
class HostCheck;
class SupervisionTick;
class TitleCapture;
class VideoCardWatch;
class LinkSearch;
class SerialPort;
class SerialTransport;

// The client without its widgets: the state, the settings, the run log, the four timers and the
// modules, composed in the order of start-up and shutdown. Gets the machine through
// ClientServices and reaches its face only through ClientView, so tests drive it headless.
class ClientApp : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kTimer1Interval = 50;
    static constexpr int kTimer2Interval = 1000;
    static constexpr int kTimer3Interval = 100;

    ClientApp(
        Environment env, ClientServices services,
        Clock clock = [] { return QDateTime::currentDateTime(); }, QObject* parent = nullptr);
    ~ClientApp() override;

    // The window registers itself before StartUp; until then log lines go to a memory box.
    void setView(ClientView& view);

    // A click on the status line Label2: the update download.
    void Label2Click();
    UpdateDownload& updateDownload() { return *updateDownload_; }

    // The window's load: every start-up step in its order.
    void StartUp();
    // Reads config.inf and brindlecove.ini again and applies them (the service's SIGHUP). Writes
    // neither; what cannot be read keeps its running value.
    void ReloadConfig();
    // The window's unload: closes what the link holds open. Runs once; sends and logs nothing.
    void ShutDown();
    // The video card watch, then what changed on the view: the run-time labels when their text
    // changes, the language table when the language does.
    void RefreshStatus();

    // The timers only call these.
    void Timer1Tick();  // link search
    void TMRCommTick(); // one feed now, on the core's thread (the feed's own thread feeds)
    void Timer2Tick();  // supervision tick
    void Timer3Tick();  // title capture

    // The Reset now button Command1: logs the manual restart, then sends the reset command.
    void Command1Click();

    // The one way a failed check asks the board to restart the PC, with its reason.
    void RequestRestart(const event::ResetReason& reason);
    // Ends the program at once, without the shutdown: the scheduled restart. Tests replace it.
    std::function<void()> EndProgram;
    // The Test buttons, the video card list and AutoGet.
    void CommandTestAppClick();
    void CommandTestLinkClick();
    void CommandVideoCardListClick();
    void CommandAutoGetClick();

    MonitorState& state() { return state_; }
    SettingsControls& settings() { return settings_; }
    RunLog& runLog() { return runLog_; }
    // The writes' own thread: the run log and the reset history.
    IoWorker& io() { return *io_; }
    // When the board last took a feed; none before the first.
    std::optional<std::chrono::steady_clock::time_point> lastFeed() const { return lastFeed_; }
    ConfigFile& config() { return config_; }
    SerialPort& serialPort() { return *serialPort_; }
    // The link alone, past the restart gate: the reset path bench measures the gate against it.
    LinkSearch& link() { return *link_; }
    // The checks Timer2 runs, in their order; a test may list one of its own.
    CheckList& checks() { return *checks_; }
    // The restart wiring tests fail these directly.
    AppLivenessCheck& appCheck() { return *appCheck_; }
    HostCheck& hostCheck() { return *hostCheck_; }
    // Every reset passes its gate; the reset history, dry run and restart budget.
    RestartSafety& safety() { return *safety_; }

    QTimer& timer1() { return timer1_; }
    // The feed's own thread, running while a board is linked; Timer2 stamps its gate.
    FeedThread& feedThread() { return *feedThread_; }
    bool feeding() const;
    QTimer& timer2() { return timer2_; }
    QTimer& timer3() { return timer3_; }

    static QString WindowCaption();
    static QString VersionText();

private:
    // The log box of the view once there is one, before that a box in memory.
    class ViewLogBox final : public LogBox {
    public:
        explicit ViewLogBox(ClientApp& app) : app_(app) {}
        QString text() const override { return box().text(); }
        void setText(const QString& text) override { box().setText(text); }
        void append(const QString& text) override { box().append(text); }
        void moveCaretToEnd() override { box().moveCaretToEnd(); }
        void appendLine(const QString& line, event::Severity severity) override {
            box().appendLine(line, severity);
        }

    private:
        LogBox& box() const;
        ClientApp& app_;
    };

    void buildLink();
    void buildChecks();
    // RefreshStatus without the video card watch: the tick runs that as a check of its own.
    void refreshView();
    void applyLanguageTable(bool startUpOnlyRows);
    // The status line Label2; the link search and the title capture write it.
    void showStatus(const QString& text);
    void tellUser(const QString& message, event::Severity severity = event::Severity::Error);
    // False when the application check cannot look at windows and is skipped (said once).
    bool windowsWatched();

    Environment env_;
    Clock clock_;
    ClientView* view_ = nullptr;
    MonitorState state_;
    SettingsControls settings_{state_};
    mutable MemoryLogBox memoryBox_;
    ViewLogBox logBox_{*this};
    // Drained first in the destructor (its jobs use the history), gone last.
    std::unique_ptr<IoWorker> io_ = std::make_unique<IoWorker>();
    std::shared_ptr<const platform::FileSync> files_;
    RunLog runLog_;
    ConfigFile config_;
    // What loading config.inf at start-up had to say, said after the start line.
    std::vector<event::Event> startUpLines_;
    std::optional<std::chrono::steady_clock::time_point> lastFeed_;
    event::EventSink::Subscription feedHeard_;
    QTimer timer1_;
    QTimer timer2_;
    QTimer timer3_;
    ClientServices services_;
    // The watchdog link: search, feed and reset over serial or hidraw.
    std::unique_ptr<SerialPort> serialPort_;
    std::unique_ptr<HidTransport> hidTransport_;
    std::unique_ptr<SerialTransport> serialTransport_;
    std::unique_ptr<LinkSearch> link_;
    // Made after the link and ended before it: it feeds through the link.
    std::unique_ptr<FeedThread> feedThread_;
    // Built after the link, before the checks that ask it for resets.
    std::unique_ptr<RestartSafety> safety_;
    bool shutDown_ = false;
    SaidOnce windowsUnwatched_;
    // Supervision: the listed checks, the tick and the title capture.
    std::unique_ptr<CheckList> checks_;
    VideoCardWatch* videoWatch_ = nullptr;
    AppLivenessCheck* appCheck_ = nullptr;
    HostCheck* hostCheck_ = nullptr;
    std::unique_ptr<SupervisionTick> supervision_;
    std::unique_ptr<TitleCapture> titleCapture_;
    BrowserView* browser_ = nullptr;
    std::unique_ptr<BrowserView> ownBrowser_;
    std::unique_ptr<VendorPages> vendorPages_;
    std::unique_ptr<UpdateDownload> updateDownload_;
    bool autoRuns_ = false; // the autostart entry will start the program (judged at start-up)
    // What the refresh last gave the view: it sets only what changed since.
    std::optional<std::uint8_t> refreshedLanguage_;
    QString shownLastBoot_;
    QString shownRunTime_;
};
