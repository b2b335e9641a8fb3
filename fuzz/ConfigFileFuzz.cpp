// libFuzzer target: arbitrary bytes as config.inf, read into the settings as at start-up.
#include "config/ConfigFile.h"
#include "config/ConfigText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MonitorState state;
    state.Language = 1;
    SettingsControls controls(state);
    // A folder that never exists: the defaults' save fails fast and is only reported.
    ConfigFile config(state, controls, QStringLiteral("/proc/brindlecove-fuzz/config.inf"),
                      [](const QString&) {});
    state.ConfigText = ConfigText::JoinListFields(ConfigText::Decode(bytes));
    config.ParseConfig();

    // What a file may never do to the controls.
    if (controls.tmoutPosition() < SettingsControls::kTmoutMin ||
        controls.tmoutPosition() > SettingsControls::kTmoutMax ||
        controls.timedRstPosition() < SettingsControls::kTimedRstMin ||
        controls.timedRstPosition() > SettingsControls::kTimedRstMax ||
        (controls.checkVideoCard() != 0 && controls.checkVideoCard() != 1) ||
        state.AppName.contains(u';') || state.HttpName.contains(u';'))
        std::abort();
    return 0;
}
