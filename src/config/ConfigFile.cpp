#include "config/ConfigFile.h"

#include "config/ConfigText.h"
#include "config/ExampleHostName.h"
#include "core/Language.h"

#include <QFileInfo>

ConfigFile::ConfigFile(MonitorState& state, SettingsControls& controls, QString filePath,
                       const platform::FileSync& files, Reporter report, event::Log log)
    : state_(state), controls_(controls), filePath_(std::move(filePath)), files_(files),
      report_(std::move(report)), log_(std::move(log)) {}

void ConfigFile::LoadConfig(Load how) {
    readFailed_ = false;
    if (how == Load::StartUp) {
        startUpSaveFailed_ = false;
        if (!readOnly_)
            removeLeftovers();
    }
    QByteArray bytes;
    QString error;
    // A missing file reads as empty; the defaults then create it. A FIFO or a device in its place
    // is refused rather than waited on.
    if (!files_.Read(filePath_, kMaxFileBytes, platform::FilePart::Whole, &bytes, &error)) {
        readFailed_ = true;
        report_(Tr(state_, "无法读取设置文件 ", "Cannot read the settings file ") + filePath_ +
                QStringLiteral(": ") + error);
    }
    const QString text = ConfigText::JoinLines(ConfigText::Decode(bytes));
    const ConfigSettings settings = ParseConfig(text);
    if (how == Load::Reload && !takesReload(settings))
        return;
    state_.ConfigText = text;
    ApplySettings(settings);
    if (how == Load::StartUp && !settings.value(SettingId::Timeout) && !readFailed_) {
        if (!readOnly_)
            saveAfterDefaults(bytes);
        else if (log_)
            log_(event::Note{event::LineId::ConfigNotRewritten, {filePath_}});
    }
}

bool ConfigFile::takesReload(const ConfigSettings& settings) {
    QString why;
    QStringList missing;
    for (const SettingKey& key : kSettingKeys)
        if (!settings.value(key.id))
            missing << QString::fromLatin1(key.name);
    if (!QFileInfo::exists(filePath_)) {
        why = Tr(state_, "文件不存在", "not found");
    } else if (readFailed_) {
        why = Tr(state_, "无法读取", "it cannot be read");
    } else if (!missing.isEmpty()) {
        why = Tr(state_, "缺少 ", "no ") + missing.join(QStringLiteral(", "));
    } else {
        const QString& value = *settings.value(SettingId::Timeout);
        const TimeoutSetting timeout = ReadTimeout(value);
        if (timeout.reading == TimeoutReading::NotANumber ||
            timeout.reading == TimeoutReading::NotPositive)
            why = QStringLiteral("timeout=") + value;
    }
    if (why.isEmpty())
        return true;
    // Half a file (an editor still writing it, a typo) must not switch checks off or start a
    // schedule: what runs stays, and the file stays as the user left it.
    if (log_)
        log_(event::Note{event::LineId::ConfigKept, {QFileInfo(filePath_).fileName(), why}});
    return false;
}

void ConfigFile::removeLeftovers() {
    // The new files of a killed save: of the file itself and of its start-up copy.
    for (const QString& path : {filePath_, filePath_ + QStringLiteral(".bak")})
        for (const QString& problem : files_.RemoveLeftovers(path))
            report_(Tr(state_, "无法删除残留文件 ", "Cannot remove the leftover file ") + problem);
}

void ConfigFile::ApplySettings(const ConfigSettings& settings) {
    const bool defaultsApplied = !settings.value(SettingId::Timeout);
    if (const auto& value = settings.value(SettingId::Timeout)) {
        const TimeoutSetting timeout = ReadTimeout(*value);
        state_.TimeoutUnits = timeout.units;
        // The window shows what the board gets: 15 s and 15.5 s are fed as 10.
        controls_.setTmoutPosition(timeout.units);
        controls_.setTextTmout(QString::number(timeout.units * kSecondsPerTimeoutUnit));
        const QString note = TimeoutNote(state_.Language, *value, timeout);
        if (!note.isEmpty() && note != timeoutNote_ && log_)
            log_(event::Note{event::LineId::ConfigTimeoutNote, {note}});
        timeoutNote_ = note;
    } else {
        applyDefaults();
    }

    if (const auto& value = settings.autorun)
        state_.AutorunText = *value;

    state_.AppName.clear();
    if (const auto& value = settings.value(SettingId::AppName)) {
        state_.AppName = *value;
        controls_.setTextAppname(*value);
    }

    state_.HttpName.clear();
    if (const auto& value = settings.value(SettingId::HttpName)) {
        // "HttpName = example.com ;" names example.com: no host name has blanks around it.
        const QString host = value->trimmed();
        state_.HttpName = host;
        controls_.setTextHttpName(host);
    }

    if (const auto& value = settings.value(SettingId::TimedRestartDays)) {
        const std::int32_t days = WholeNumber(*value);
        state_.TimedRestartDays = days;
        controls_.setTextTimedRst(QString::number(days));
        // Days above what the scroll bar holds stay in the state and the box only.
        if (days > 0 && days <= SettingsControls::kTimedRstMax)
            controls_.setTimedRstPosition(days);
        else if (days <= 0)
            controls_.setTimedRstPosition(0); // off, as the bar shows it
    } else if (!defaultsApplied) {
        // No schedule, and the window says so rather than keep a number that is not armed.
        state_.TimedRestartDays = 0;
        controls_.setTimedRstPosition(0);
        controls_.setTextTimedRst(QStringLiteral("0"));
    }
    // Else the defaults' days stand: the schedule that the window and the new file show is armed
    // from this run on, as the user who sees it expects.

    // 0 and 1 set the check box; any other number leaves it as it is.
    if (const auto& value = settings.value(SettingId::VideoCardMonitor))
        controls_.setCheckVideoCard(static_cast<int>(WholeNumber(*value)));
    if (const auto& value = settings.value(SettingId::Minimize))
        controls_.setCheckMinimize(static_cast<int>(WholeNumber(*value)));
}

void ConfigFile::applyDefaults() {
    controls_.setTmoutPosition(QByteArray(Key(SettingId::Timeout).defaultText).toInt() /
                               kSecondsPerTimeoutUnit);
    controls_.setTimedRstPosition(QByteArray(Key(SettingId::TimedRestartDays).defaultText).toInt());
}

void ConfigFile::saveAfterDefaults(const QByteArray& oldBytes) {
    const QString backup = filePath_ + QStringLiteral(".bak");
    if (!oldBytes.isEmpty()) {
        QString error;
        if (!files_.Replace(backup, oldBytes, &error)) {
            // Without the copy the old file stays as it is.
            report_(
                Tr(state_, "无法保存设置文件的备份 ", "Cannot keep a copy of the settings file ") +
                backup + QStringLiteral(": ") + error);
            startUpSaveFailed_ = true;
            return;
        }
    }
    startUpSaveFailed_ = !save(false);
    if (!startUpSaveFailed_ && !oldBytes.isEmpty() && log_)
        log_(event::Note{event::LineId::ConfigRewritten, {QFileInfo(backup).fileName()}});
}

std::optional<SettingId> ConfigFile::UnstorableValue(const SettingsControls& controls) {
    for (const SettingKey& key : kSettingKeys) {
        const QString value = controls.valueText(key.id);
        if (value.contains(u';') || value.contains(u'\r') || value.contains(u'\n'))
            return key.id;
    }
    return std::nullopt;
}

bool ConfigFile::SaveConfig() {
    return save(static_cast<bool>(writer_));
}

bool ConfigFile::save(bool throughWriter) {
    if (readOnly_) {
        report_(Tr(state_, "无法保存设置：", "Cannot save the settings: ") + filePath_ +
                Tr(state_, " 来自 --config，程序只读取不写入；请在该文件中修改后重新加载",
                   " comes from --config and the program never writes it; edit that file and "
                   "reload"));
        controls_.setSaveEnabled(false);
        return false;
    }
    // A ";" would end the value early and a line break split it: refused before anything changes.
    if (const auto id = UnstorableValue(controls_)) {
        report_(Tr(state_, "无法保存设置：", "Cannot save the settings: the value of ") +
                KeyName(*id) +
                Tr(state_, " 的值含有“;”或换行，config.inf 无法存放，请删去后再保存",
                   " holds \";\" or a line break, which config.inf cannot store; remove it and "
                   "save again"));
        controls_.setSaveEnabled(true);
        return false;
    }
    controls_.setSaveEnabled(false);
    // Ends a title capture in progress; its timer stops with the colour.
    controls_.setAutoGetGreen(false);

    const QByteArray bytes = BuildFileText(state_.Language, controls_).toUtf8();
    if (throughWriter) {
        writer_([&files = files_, path = filePath_,
                 bytes](QString* error) { return files.Replace(path, bytes, error); },
                [this](bool saved, const QString& error) {
                    if (!saved)
                        saveFailed(error);
                });
        return true;
    }
    QString error;
    const bool saved = files_.Replace(filePath_, bytes, &error);
    if (!saved)
        saveFailed(error);
    return saved;
}

void ConfigFile::saveFailed(const QString& error) {
    report_(Tr(state_, "无法保存设置文件 ", "Cannot save the settings file ") + filePath_ +
            QStringLiteral(": ") + error);
    controls_.setSaveEnabled(true);
}

QString ConfigFile::BuildFileText(std::uint8_t language, const SettingsControls& controls) {
    QString text;
    for (const SettingKey& key : kSettingKeys) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QString::fromLatin1(key.name) + u'=' + controls.valueText(key.id) +
                Tr(language, key.commentChinese, key.commentEnglish);
        if (key.commentEndsWithExampleHost)
            text += QString::fromLatin1(kExampleHostName);
    }
    return text;
}
