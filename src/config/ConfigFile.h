#pragma once

#include "config/SettingsControls.h"
#include "core/MonitorState.h"

#include <QString>

#include <functional>

// config.inf: six lines of key, value and comment in the program's folder. Read once at
// start-up into the settings controls and the state; written whole by Save.
class ConfigFile {
public:
    // Where the user sees a problem with the file (the log box); called once per failed
    // operation.
    using Reporter = std::function<void(const QString&)>;

    ConfigFile(MonitorState& state, SettingsControls& controls, QString filePath, Reporter report);

    // Reads the file into ConfigText and applies it.
    void LoadConfig();
    // Applies ConfigText; applies and saves the defaults when it holds no "timeout" key.
    void ParseConfig();
    // Time-out 180 seconds and 7 days on the scroll bars, then Save.
    void ApplyDefaultConfig();
    // Writes the six lines from what the controls show. The file is replaced atomically: the new
    // text goes into a file beside it, which is then renamed over it. False when it failed (said
    // to the user, and Save stays enabled so that it can be tried again).
    bool SaveConfig();

    // The whole file as SaveConfig writes it, for the given language.
    static QString BuildFileText(std::uint8_t language, const SettingsControls& controls);

    const QString& filePath() const { return filePath_; }

private:
    MonitorState& state_;
    SettingsControls& controls_;
    QString filePath_;
    Reporter report_;
    // An existing file that could not be read is not overwritten by the defaults.
    bool readFailed_ = false;
};
