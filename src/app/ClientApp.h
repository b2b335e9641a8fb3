#pragma once

#include "app/ClientParts.h"
#include "app/ClientPresenter.h"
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
    // The parts built once: the link, the restart gate, the checks, the title capture, the web.
    ClientParts& parts() { return parts_; }

    QTimer& timer1() { return timer1_; }
    // The feed's own thread runs while a board is linked; Timer2 stamps its gate.
    bool feeding() const;
    QTimer& timer2() { return timer2_; }
    QTimer& timer3() { return timer3_; }

    static QString WindowCaption();
    static QString VersionText();

private:
    void buildParts();
    // The status line Label2; the link search and the title capture write it.
    void showStatus(const QString& text);
    // False when the application check cannot look at windows and is skipped (said once).
    bool windowsWatched();

    Environment env_;
    Clock clock_;
    MonitorState state_;
    SettingsControls settings_{state_};
    // The view, a null one until the face registers: made before the run log that writes to it.
    ClientPresenter presenter_{state_};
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
    // The watchdog link (search, feed and reset over serial or hidraw), the restart gate, the
    // supervision and the web, built once in this order.
    ClientParts parts_;
    bool shutDown_ = false;
    SaidOnce windowsUnwatched_;
};
