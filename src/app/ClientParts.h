#pragma once

#include "app/ClientServices.h"
#include "app/RestartSafety.h"
#include "app/TitleCapture.h"
#include "checks/AppLivenessCheck.h"
#include "checks/CheckList.h"
#include "checks/HashrateCheck.h"
#include "checks/HostCheck.h"
#include "checks/MinerProcessCheck.h"
#include "checks/MinerRemedy.h"
#include "checks/VideoCardWatch.h"
#include "core/SupervisionTick.h"
#include "link/LinkParts.h"
#include "metrics/MetricsOutputs.h"
#include "web/BrowserView.h"
#include "web/UpdateDownload.h"
#include "web/VendorPages.h"

#include <functional>
#include <memory>

class IoWorker;

// The checks the tick runs, in their order, named for the buttons that run them now, and the tick.
struct CheckParts {
    std::unique_ptr<CheckList> list;
    VideoCardWatch* videoWatch = nullptr;
    AppLivenessCheck* appCheck = nullptr;
    HostCheck* hostCheck = nullptr;
    MinerProcessCheck* processCheck = nullptr;
    HashrateCheck* hashrateCheck = nullptr;
    // Between the miner's two checks and the restart route; goes before the checks it holds.
    std::unique_ptr<MinerRemedy> minerRemedy;
    std::unique_ptr<SupervisionTick> tick;
};

// What the checks reach of their owner.
struct CheckWiring {
    std::function<bool()> videoCardChecked; // the GraphicsCard box is ticked
    std::function<bool()> cardOffBusIsLost; // CardOffBusIsLost, as running
    // False when the application check cannot look at windows and is skipped.
    std::function<bool()> windowsWatched;
    // The one way a check or the scheduled day asks for a restart.
    std::function<void(const event::ResetReason&)> restartAsked;
    std::function<void()> refreshView;
    // The scheduled restart's end of the program, when the gate lets it end.
    std::function<void()> scheduleEnds;
    // Keepalive: the tick runs no check and ends nothing.
    RunMode mode = RunMode::Watch;
    // ProcessName and PidFile as brindlecove.ini says now.
    MinerProcessCheck::Watched minerProcess;
    // The miner's hashrate check as brindlecove.ini and the command line set it.
    HashrateCheck::SettingsSource hashrateSettings;
    // The miner's restart before the PC's, as brindlecove.ini says now.
    MinerRemedy::SettingsSource minerRemedy;
};

// The web parts: the update download at once, the vendor pages at start-up when a vendor host is
// given. Without the window's view the pages are fetched by a browser of their own.
struct WebParts {
    BrowserView* browser = nullptr;
    std::unique_ptr<BrowserView> ownBrowser;
    std::unique_ptr<VendorPages> vendorPages;
    std::unique_ptr<UpdateDownload> updateDownload;
};

// Every part the client builds once, in the order it builds them; they go in the reverse one.
struct ClientParts {
    LinkParts link;
    // Built after the link, before the checks that ask it for resets.
    std::unique_ptr<RestartSafety> safety;
    CheckParts checks;
    std::unique_ptr<TitleCapture> titleCapture;
    WebParts web;
    // Hears the events from the start; its file and port open once the run log has started.
    std::unique_ptr<MetricsOutputs> metrics;
};

// The link over the machine's serial devices and hidraw tree.
LinkParts BuildClientLink(MonitorState& state, RunLog& log, ClientServices& services,
                          std::function<void(const QString&)> messageBox, LinkSearch::Timers timers,
                          LinkSearch::ShowStatus showStatus, std::function<void()> feedLost);

// Takes the boot, the sync and the reboot out of services.
std::unique_ptr<RestartSafety>
BuildRestartSafety(MonitorState& state, RunLog& log, LinkSearch& link, ExtraSettingsLoad settings,
                   RestartSafety::Clock clock, RestartSafety::StatusSink status,
                   ClientServices& services, IoWorker& io, RunMode mode = RunMode::Watch);

CheckParts BuildChecks(MonitorState& state, RunLog& log, ClientServices& services,
                       CheckWiring wiring);

std::unique_ptr<TitleCapture> BuildTitleCapture(MonitorState& state, ClientServices& services,
                                                TitleCapture::View view);

// The update download now; the browser the vendor pages will use.
WebParts BuildWeb(const MonitorState& state, const QString& programFolder, ClientServices& services,
                  UpdateDownload::ShowMessage showMessage,
                  std::function<void(const event::Event&)> log);

// The metrics of this run; `service` names the face.
std::unique_ptr<MetricsOutputs> BuildMetrics(RunLog& log, bool service, const QString& version,
                                             const QDateTime& start,
                                             std::shared_ptr<const platform::FileSync> files);

// What only the running state can tell the metrics, read once a second.
MetricsCollector::Polled PollMetrics(const MonitorState& state, ClientParts& parts,
                                     bool videoChecked, RunMode mode, const QDateTime& now);

// The vendor pages at start-up, with a browser of their own when the window has none.
VendorPages& StartVendorPages(WebParts& web, MonitorState& state, const QString& vendorHost);
