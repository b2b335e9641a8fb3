/*
 * Builds the client's parts from the machine's services and the owner's callbacks, and reads the
 * running state back out for the metrics. Each builder returns what it made as owned objects, and
 * ClientParts keeps them. The link comes first. The restart safety follows and takes three
 * services for itself. The checks are then added to one CheckList in tick order, the miner remedy
 * is put in front of two of them, and the tick gets the list's scheduled checks. The web parts and
 * the metrics come last, and PollMetrics reads these parts once they all exist.
 */
#include "app/ClientParts.h"

#include "history/RestartBudget.h"
#include "web/NetworkBrowser.h"

#include <QCoreApplication>

#include <utility>

LinkParts BuildClientLink(MonitorState& state, RunLog& log, ClientServices& services,
                          std::function<void(const QString&)> messageBox, LinkSearch::Timers timers,
                          LinkSearch::ShowStatus showStatus, std::function<void()> feedLost) {
    // The serial line and the hidraw bus are dereferenced, so services must hold both. The serial
    // holders may be null, and are passed as a raw pointer while services keeps owning them.
    return BuildLink(state, log,
                     LinkWiring{*services.serialLine,
                                services.serialPorts,
                                *services.hidrawBus,
                                std::move(messageBox),
                                std::move(timers),
                                std::move(showStatus),
                                {},
                                std::move(feedLost),
                                services.serialHolders.get()});
}

std::unique_ptr<RestartSafety>
BuildRestartSafety(MonitorState& state, RunLog& log, LinkSearch& link, ExtraSettingsLoad settings,
                   RestartSafety::Clock clock, RestartSafety::StatusSink status,
                   ClientServices& services, IoWorker& io, RunMode mode) {
    // The boot, sync and reboot pointers in services are empty after this call, so a second call
    // on the same services would pass empty ones.
    return std::make_unique<RestartSafety>(
        state, log, link, std::move(settings), std::move(clock), std::move(status),
        RestartSafety::Parts{std::move(services.boot), std::move(services.sync),
                             std::move(services.reboot), services.files, &io},
        mode);
}

CheckParts BuildChecks(MonitorState& state, RunLog& log, ClientServices& services,
                       CheckWiring wiring) {
    // restartAsked is copied into the list's sinks here and moved only at the tick's hooks, last.
    // Both then hold it, so a check's request and the scheduled day's take one route. Moving it
    // earlier would leave one of them an empty function.
    CheckParts checks;
    // The checks log their own lines; their outcome events have no listener here yet.
    checks.list = std::make_unique<CheckList>(Check::Sinks{{}, wiring.restartAsked});
    // The checks, in the order the tick runs them when several are due.
    checks.videoWatch = checks.list->Add(std::make_unique<VideoCardWatch>(
        state, log, *services.videoControllers, std::move(wiring.videoCardChecked),
        std::move(wiring.cardOffBusIsLost)));
    checks.appCheck = checks.list->Add(std::make_unique<AppLivenessCheck>(
        state, log, *services.windows, std::move(wiring.windowsWatched), services.procRoot));
    checks.hostCheck =
        checks.list->Add(std::make_unique<HostCheck>(state, log, *services.resolver));
    checks.processCheck = checks.list->Add(std::make_unique<MinerProcessCheck>(
        state, log, std::move(wiring.minerProcess), *services.files, services.procRoot));
    checks.hashrateCheck = checks.list->Add(
        std::make_unique<HashrateCheck>(state, log, std::move(wiring.hashrateSettings)));
    // The miner's two checks ask the remedy first; it passes their restart on to the PC's route.
    checks.minerRemedy = std::make_unique<MinerRemedy>(
        [&log](const event::Event& event) { log.Write(event); }, *services.unitRestart,
        *services.commands, std::move(wiring.minerRemedy));
    // The remedy is wired only after both miner checks exist, and it is given the list's sinks so
    // the restart it passes on reaches restartAsked.
    checks.minerRemedy->StandBefore(*checks.processCheck, checks.list->sinks());
    checks.minerRemedy->StandBefore(*checks.hashrateCheck, checks.list->sinks());
    checks.tick = std::make_unique<SupervisionTick>(
        state, log, checks.list->scheduled(),
        SupervisionTick::Hooks{std::move(wiring.refreshView), std::move(wiring.restartAsked),
                               std::move(wiring.scheduleEnds)},
        wiring.mode);
    // Returning moves the CheckParts. The raw check pointers stay valid because the list lives on
    // the heap behind its unique_ptr and is not itself moved.
    return checks;
}

std::unique_ptr<TitleCapture> BuildTitleCapture(MonitorState& state, ClientServices& services,
                                                TitleCapture::View view) {
    return std::make_unique<TitleCapture>(state, *services.windows, std::move(view),
                                          QCoreApplication::applicationPid());
}

WebParts BuildWeb(const MonitorState& state, const QString& programFolder, ClientServices& services,
                  UpdateDownload::ShowMessage showMessage,
                  std::function<void(const event::Event&)> log) {
    WebParts web;
    web.browser = services.browser;
    web.updateDownload = std::make_unique<UpdateDownload>(state, programFolder,
                                                          std::move(showMessage), std::move(log));
    return web;
}

VendorPages& StartVendorPages(WebParts& web, MonitorState& state, const QString& vendorHost) {
    // The browser is the one BuildWeb copied from services. When that was null, web makes and owns
    // a NetworkBrowser, so the vendor pages never get a null one. A second call replaces the
    // vendor pages but reuses this browser.
    if (!web.browser) {
        web.ownBrowser = std::make_unique<NetworkBrowser>();
        web.browser = web.ownBrowser.get();
    }
    web.vendorPages = std::make_unique<VendorPages>(state, *web.browser, vendorHost);
    return *web.vendorPages;
}

std::unique_ptr<MetricsOutputs> BuildMetrics(RunLog& log, bool service, const QString& version,
                                             const QDateTime& start,
                                             std::shared_ptr<const platform::FileSync> files) {
    // The start time goes in as seconds with a millisecond fraction: 1500 ms after the epoch gives
    // 1.5. The face is named "service" or "window". log is kept by reference, so it must outlive
    // the outputs.
    return std::make_unique<MetricsOutputs>(
        MetricsCollector::Identity{version,
                                   service ? QStringLiteral("service") : QStringLiteral("window"),
                                   static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0},
        log.events(), [&log](const event::Event& event) { log.Write(event); }, std::move(files));
}

MetricsCollector::Polled PollMetrics(const MonitorState& state, ClientParts& parts,
                                     bool videoChecked, RunMode mode, const QDateTime& now) {
    MetricsCollector::Polled polled;
    polled.state = state.State;
    polled.supervisedSeconds = state.RunSeconds;
    const ExtraSettings& extra = parts.safety->settings();
    // In any mode but Watch, checksOn stays empty and videoCards is not set.
    const bool watching = mode == RunMode::Watch;
    polled.dryRun = extra.dryRun;
    if (watching) {
        // As each check decides for itself whether it has anything to watch.
        if (!state.AppName.isEmpty())
            polled.checksOn.insert(QStringLiteral("app"));
        if (!state.HttpName.isEmpty())
            polled.checksOn.insert(QStringLiteral("host"));
        if (videoChecked)
            polled.checksOn.insert(QStringLiteral("video"));
        if (parts.checks.processCheck && parts.checks.processCheck->watching())
            polled.checksOn.insert(QStringLiteral("process"));
        if (!extra.minerUrl.isEmpty())
            polled.checksOn.insert(QStringLiteral("hashrate"));
    }
    // The card count is paired with how many cards the watch holds as lost.
    if (watching && videoChecked && parts.checks.videoWatch)
        polled.videoCards = MetricsSnapshot::VideoCards{
            state.CardCount, static_cast<int>(parts.checks.videoWatch->lost().size())};
    HistoryRecorder& recorder = parts.safety->recorder();
    const QList<HistoryRecord>& records = recorder.records();
    // With no daily limit (zero or less), budgetSpent is left as it was. A history the recorder
    // could not read counts as spent, just like a limit already reached.
    if (extra.maxRestartsPerDay > 0)
        polled.budgetSpent =
            !recorder.readProblem().isEmpty() ||
            !CheckRestartBudget(records, now.toUTC(), extra.maxRestartsPerDay).mayRestart;
    // Walks from the end, so the last sent reset in the list wins. Given [start, sent reset A,
    // start, sent reset B, end], B is chosen. With none sent, lastRestart is left as it was.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (!it->isSentReset())
            continue;
        polled.lastRestart =
            MetricsSnapshot::LastRestart{static_cast<double>(it->time.toMSecsSinceEpoch()) / 1000.0,
                                         it->reason.code, AskName(it->reason.asked)};
        break;
    }
    return polled;
}
