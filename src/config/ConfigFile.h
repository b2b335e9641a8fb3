#pragma once

#include "config/ConfigSettings.h"
#include "config/SettingsControls.h"
#include "core/EventSink.h"
#include "core/MonitorState.h"
#include "platform/FileSync.h"

#include <QString>

#include <functional>

// config.inf: six lines of key, value and comment in the program's folder. Read once at
// start-up into the settings controls and the state; written whole by Save.
class ConfigFile {
public:
    // Six short lines: a file longer than this is no config.inf of ours and is not read.
    static constexpr qint64 kMaxFileBytes = qint64{64} * 1024;

    // Where the user sees a message: the log box for problems (once per failed operation), the
    // run log for what start-up did to the file.
    using Reporter = std::function<void(const QString&)>;
    // Runs `write` where the disk may take its time and hands its outcome to `done` back on this
    // thread; `done` false with a reason when the write could not even be queued.
    using Writer = std::function<void(std::function<bool(QString* error)> write,
                                      std::function<void(bool saved, const QString& error)> done)>;

    ConfigFile(MonitorState& state, SettingsControls& controls, QString filePath,
               const platform::FileSync& files, Reporter report, event::Log log = {});

    enum class Load { StartUp, Reload };

    // Start-up: removes what a killed save left beside the file (and beside config.inf.bak),
    // reads it, applies it, and writes it anew when it lacks the timeout key (the old file kept
    // as config.inf.bak). A reload (SIGHUP) never writes: a file that cannot be read, lacks a key
    // or has no usable timeout keeps the running settings, said in the run log.
    void LoadConfig(Load how = Load::StartUp);
    // Applies the settings to the state and the controls; a missing timeout takes the default
    // time-out and restart period. A timeout the board cannot take as written is said once in
    // the run log, and the controls show what the board gets. Writes nothing.
    void ApplySettings(const ConfigSettings& settings);
    // Writes the six lines from what the controls show, whole or not at all. False when it failed
    // or was refused (said to the user, and Save stays enabled so that it can be tried again).
    bool SaveConfig();
    // Save from then on writes through `writer` and returns before the disk has the file: true
    // unless refused at once; a failure is said when the writer is done. The start-up's own
    // writes stay in the caller: the feed has not started then.
    void setWriter(Writer writer) { writer_ = std::move(writer); }
    // The file is the administrator's (--config): read, never written. No default file, no
    // repair, no leftovers removed, and Save is refused with a line that says so.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }

    // The whole file as SaveConfig writes it, for the given language.
    static QString BuildFileText(std::uint8_t language, const SettingsControls& controls);

    // The key whose value the file cannot hold (";" or a line break), or none.
    static std::optional<SettingId> UnstorableValue(const SettingsControls& controls);

    // Start-up meant to write the file and could not: Save stays enabled for another try.
    bool startUpSaveFailed() const { return startUpSaveFailed_; }
    const QString& filePath() const { return filePath_; }

private:
    void removeLeftovers();
    void applyDefaults();
    // Whether a reload may apply what it read.
    bool takesReload(const ConfigSettings& settings);
    // Writes the defaults' file, after keeping the old bytes as config.inf.bak.
    void saveAfterDefaults(const QByteArray& oldBytes);
    bool save(bool throughWriter);
    void saveFailed(const QString& error);

    MonitorState& state_;
    SettingsControls& controls_;
    QString filePath_;
    const platform::FileSync& files_;
    Reporter report_;
    event::Log log_;
    Writer writer_;
    // An existing file that could not be read is not overwritten by the defaults.
    bool readFailed_ = false;
    bool startUpSaveFailed_ = false;
    bool readOnly_ = false;
    // The last timeout line said, so that a reload does not say it again.
    QString timeoutNote_;
};
