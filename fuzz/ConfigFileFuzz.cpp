// libFuzzer target: arbitrary bytes as config.inf, read into the settings as at start-up.
#include "config/ConfigFile.h"
#include "config/ConfigText.h"
#include "platform/linux/LinuxFileSync.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MonitorState state;
    state.Language = 1;
    SettingsControls controls(state);
    // A folder that never exists: nothing is written even by mistake.
    const platform::LinuxFileSync files;
    ConfigFile config(state, controls, QStringLiteral("/proc/brindlecove-fuzz/config.inf"), files,
                      [](const QString&) {});
    state.ConfigText = ConfigText::JoinLines(ConfigText::Decode(bytes));
    config.ApplySettings(ParseConfig(state.ConfigText));

    // What a file may never do to the controls and the feed.
    if (controls.tmoutPosition() < SettingsControls::kTmoutMin ||
        controls.tmoutPosition() > SettingsControls::kTmoutMax ||
        state.TimeoutUnits < SettingsControls::kTmoutMin ||
        state.TimeoutUnits > SettingsControls::kTmoutMax ||
        controls.timedRstPosition() < SettingsControls::kTimedRstMin ||
        controls.timedRstPosition() > SettingsControls::kTimedRstMax ||
        (controls.checkVideoCard() != 0 && controls.checkVideoCard() != 1) ||
        state.AppName.contains(u';') || state.HttpName.contains(u';'))
        std::abort();
    // What was read, saved, reads back the same (unless a value holds a key's name, which the
    // search by name cannot tell from the key).
    bool holdsAKeyName = false;
    for (const SettingKey& value : kSettingKeys)
        for (const SettingKey& key : kSettingKeys)
            holdsAKeyName = holdsAKeyName || controls.valueText(value.id).contains(KeyName(key.id));
    if (!holdsAKeyName && !ConfigFile::UnstorableValue(controls)) {
        const QString saved =
            ConfigText::JoinLines(ConfigFile::BuildFileText(state.Language, controls));
        const ConfigSettings again = ParseConfig(saved);
        for (const SettingKey& key : kSettingKeys)
            if (again.value(key.id) != controls.valueText(key.id))
                std::abort();
    }
    return 0;
}
