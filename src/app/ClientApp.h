#pragma once

#include "app/ClientCommands.h"
#include "app/ClientParts.h"
#include "app/ClientPresenter.h"
#include "app/ClientServices.h"
#include "app/ClientView.h"
#include "app/Environment.h"
#include "config/ConfigFile.h"
#include "config/SettingsControls.h"
#include "core/Events.h"
#include "core/IoWorker.h"
#include "core/LateSecond.h"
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
// parts, composed in the order of start-up and shutdown. Gets the machine through ClientServices
// and reaches its face only through ClientView, so tests drive it headless; the faces reach it
// through ClientCommands.
class ClientApp : public QObject, public ClientCommands {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kSearchInterval = 50;        // Timer1
    static constexpr int kSupervisionInterval = 1000; // Timer2
    static constexpr int kCaptureInterval = 100;      // Timer3

    ClientApp(
        Environment env, ClientServices services,
        Clock clock = [] { return QDateTime::currentDateTime(); }, QObject* parent = nullptr);
    ~ClientApp() override;

    // ClientCommands
    QObject& receiver() override { return *this; }
    void setView(ClientView& view) override;
    SettingsControls& settings() override { return settings_; }
    void StartUp() override;
    void ShutDown() override;
    // Writes neither file; what cannot be read keeps its running value.
    void ReloadSettings() override; // ReloadConfig
    void ResetNow() override;       // Command1Click
    void Save() override;
    void ClearLog() override;
    void TestApp() override;             // CommandTestAppClick
    void TestHost() override;            // CommandTestLinkClick
    void ListVideoCards() override;      // CommandVideoCardListClick
    void CaptureTitle() override;        // CommandAutoGetClick
    void StartUpdateDownload() override; // Label2Click
    void Log(const event::Event& event) override;

    // The video card watch, then what changed on the view: the run-time labels when their text
    // changes, the language table when the language does.
    void RefreshStatus();

    // The timers only call these.
    void SearchTick();        // Timer1Tick: one step of the link search
    void FeedNow();           // TMRCommTick: one feed on the core's thread (the feed's own feeds)
    void SupervisionSecond(); // Timer2Tick: the core's second, the checks' schedule in it
    void CaptureTick();       // Timer3Tick: the title capture
    // The metrics' second: the state polled, the file when due. Timer2's second calls it; its
    // own timer only before the first link.
    void MetricsSecond();

    // The one way a failed check or the scheduled day asks the board to restart the PC.
    void RequestRestart(const event::ResetReason& reason);

    MonitorState& state() { return state_; }
    RunLog& runLog() { return runLog_; }
    // The writes' own thread: the run log and the reset history.
    IoWorker& io() { return *io_; }
    // When the board last took a feed; none before the first.
    std::optional<std::chrono::steady_clock::time_point> lastFeed() const { return lastFeed_; }
    ConfigFile& config() { return config_; }
    // The parts built once: the link, the restart gate, the checks, the title capture, the web.
    ClientParts& parts() { return parts_; }

    QTimer& searchTimer() { return timer1_; } // Timer1
    // The feed's own thread runs while a board is linked; the supervision's second stamps its gate.
    bool feeding() const;
    QTimer& supervisionTimer() { return timer2_; } // Timer2
    QTimer& captureTimer() { return timer3_; }     // Timer3
    QTimer& metricsTimer() { return metricsTimer_; }

    static QString WindowCaption();
    static QString VersionText();

private:
    void buildParts();
    // The status line Label2; the link search and the title capture write it.
    void showStatus(const QString& text);
    // False when the application check cannot look at windows and is skipped (said once).
    bool windowsWatched();
    // MetricsFile and MetricsListen as brindlecove.ini and the command line say now.
    void applyMetrics();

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
    QTimer metricsTimer_;
    ClientServices services_;
    // The watchdog link (search, feed and reset over serial or hidraw), the restart gate, the
    // supervision and the web, built once in this order.
    ClientParts parts_;
    bool shutDown_ = false;
    SaidOnce windowsUnwatched_;
    LateSecond lateSecond_; // Timer2's seconds, against the monotonic clock
};
