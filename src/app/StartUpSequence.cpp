#include "app/StartUpSequence.h"

#include "config/StartupShortcut.h"
#include "core/RunTimeDisplay.h"
#include "web/DeviceSerial.h"

#include <optional>
#include <utility>

void RunStartUp(const StartUpSteps& steps) {
    MonitorState& state = steps.state;
    const Environment& env = steps.env;
    ClientView& view = steps.presenter.view();
    view.moveToTopLeft();
    state.LogStarted = 0;
    state.LinkLogged = 0;
    view.setWindowCaption(steps.parts.safety->caption(steps.windowCaption));
    // Sent with the usage report at the end; never stops start-up (no adapter gives "5").
    const DeviceSerial deviceSerial = ComputeDeviceSerial(*steps.services.networkInterfaces);
    state.Language = env.language;
    state.TimeoutUnits = 0;
    steps.config.LoadConfig();
    if (steps.settings.checkMinimize() == 1)
        view.minimize();
    std::optional<event::Note> shortcutProblem;
    bool autoRuns = false; // the autostart entry will start the program
    if (!env.executablePath.isEmpty() && steps.services.autostart) {
        if (!env.noAutostart)
            shortcutProblem = CreateStartupShortcut(*steps.services.autostart, env.executablePath);
        // The entry as it stands decides the label: one left out, disabled by the user or not
        // written does not start the program.
        autoRuns = StartupShortcutStartsProgram(*steps.services.autostart, env.executablePath);
    }
    steps.presenter.showStartUpTexts(autoRuns);
    state.LastBootText = RunTimeDisplay::LastBootText(state.Language, steps.clock());
    steps.log.Write(event::Note{event::LineId::SystemStartup, {}});
    steps.parts.safety->Start(); // the previous run's line, then the start record
    // What the steps before the first log line could not do or had to say, in their order.
    if (const std::optional<event::Note> note = deviceSerial.LogEvent())
        steps.log.Write(*note);
    for (const event::Event& event : std::exchange(steps.earlyLines, {}))
        steps.log.Write(event);
    if (shortcutProblem)
        steps.log.Write(*shortcutProblem);
    // The service says at once when it cannot watch the window it is asked to.
    steps.windowsWatched();
    steps.refreshStatus();
    state.State = StateNormal;
    // A default save that failed leaves Save to try again.
    steps.settings.setSaveEnabled(steps.config.startUpSaveFailed());
    if (!env.vendorHost.isEmpty() && !env.noReport)
        StartVendorPages(steps.parts.web, state, env.vendorHost)
            .SendUsageReport(deviceSerial.sn, env.computerName, steps.versionText);
    steps.searchTimer.start();
}
