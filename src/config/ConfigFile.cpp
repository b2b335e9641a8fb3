#include "config/ConfigFile.h"

#include "config/ConfigText.h"
#include "config/ExampleHostName.h"
#include "core/Language.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

ConfigFile::ConfigFile(MonitorState& state, SettingsControls& controls, QString filePath,
                       Reporter report)
    : state_(state), controls_(controls), filePath_(std::move(filePath)),
      report_(std::move(report)) {}

void ConfigFile::LoadConfig() {
    readFailed_ = false;
    QByteArray bytes;
    // A missing file reads as empty; the defaults then create it.
    if (QFile::exists(filePath_)) {
        QFile file(filePath_);
        if (!file.open(QIODevice::ReadOnly)) {
            readFailed_ = true;
            report_(Tr(state_, "无法读取设置文件 ", "Cannot read the settings file ") + filePath_ +
                    QStringLiteral(": ") + file.errorString());
        } else {
            bytes = file.readAll();
        }
    }
    state_.ConfigText = ConfigText::JoinListFields(ConfigText::Decode(bytes));
    ParseConfig();
}

void ConfigFile::ParseConfig() {
    using namespace ConfigText;
    const QString& text = state_.ConfigText;

    if (const auto value = FindKeyValue(text, QStringLiteral("timeout"))) {
        const auto units = ClampTo<std::int16_t>(std::floor(ReadNumber(*value) / 10));
        state_.TimeoutUnits = units;
        controls_.setTextTmout(*value);
        if (units >= SettingsControls::kTmoutMin && units <= SettingsControls::kTmoutMax)
            controls_.setTmoutPosition(units);
    } else {
        ApplyDefaultConfig();
    }

    if (const auto value = FindKeyValue(text, QStringLiteral("autorun")))
        state_.AutorunText = *value;

    state_.AppName.clear();
    if (const auto value = FindKeyValue(text, QStringLiteral("AppName"))) {
        state_.AppName = *value;
        controls_.setTextAppname(*value);
    }

    state_.HttpName.clear();
    if (const auto value = FindKeyValue(text, QStringLiteral("HttpName"))) {
        state_.HttpName = *value;
        controls_.setTextHttpName(*value);
    }

    state_.TimedRestartDays = 0;
    if (const auto value = FindKeyValue(text, QStringLiteral("TimedRestartDays"))) {
        const auto days = ClampTo<std::int32_t>(RoundHalfEven(ReadNumber(*value)));
        state_.TimedRestartDays = days;
        controls_.setTextTimedRst(QString::number(days));
        // Days above what the scroll bar holds stay in the state and the box only.
        if (days > 0 && days <= SettingsControls::kTimedRstMax)
            controls_.setTimedRstPosition(days);
    }

    // 0 and 1 set the check box; any other number leaves it as it is.
    if (const auto value = FindKeyValue(text, QStringLiteral("VideoCardMonitor")))
        controls_.setCheckVideoCard(
            static_cast<int>(ClampTo<std::int32_t>(RoundHalfEven(ReadNumber(*value)))));
    if (const auto value = FindKeyValue(text, QStringLiteral("Check_Minimize")))
        controls_.setCheckMinimize(
            static_cast<int>(ClampTo<std::int32_t>(RoundHalfEven(ReadNumber(*value)))));
}

void ConfigFile::ApplyDefaultConfig() {
    controls_.setTmoutPosition(18);
    controls_.setTimedRstPosition(7);
    if (!readFailed_)
        SaveConfig();
}

bool ConfigFile::SaveConfig() {
    controls_.setSaveEnabled(false);
    // Ends a title capture in progress; its timer stops with the colour.
    controls_.setAutoGetGreen(false);

    const QByteArray bytes = BuildFileText(state_.Language, controls_).toUtf8();
    QSaveFile file(filePath_);
    // A folder that refuses new files but holds a writable config.inf is written in place.
    file.setDirectWriteFallback(true);
    const bool saved =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!saved) {
        report_(Tr(state_, "无法保存设置文件 ", "Cannot save the settings file ") + filePath_ +
                QStringLiteral(": ") + file.errorString());
        controls_.setSaveEnabled(true);
    }
    return saved;
}

QString ConfigFile::BuildFileText(std::uint8_t language, const SettingsControls& controls) {
    const QString exampleHost = QString::fromLatin1(kExampleHostName);
    const QString lines[] = {
        QStringLiteral("timeout=") + controls.textTmout() +
            Tr(language, ";//超时复位时间，只能为10的整数，范围10-1270秒",
               ";//Timeout reset time can only be 10 integers, range 10-1270 seconds"),
        QStringLiteral("TimedRestartDays=") + controls.textTimedRst() +
            Tr(language, ";//定时自动重启天数", ";//Auto restart days"),
        QStringLiteral("HttpName=") + controls.textHttpName() +
            Tr(language, ";//被监控的链接域名，不填表示不监控,如",
               ";//The linked domain name is not filled to indicate that it is not "
               "monitored,for example:") +
            exampleHost,
        QStringLiteral("AppName=") + controls.textAppname() +
            Tr(language, ";//被监控的程序名称",
               ";//Fill in the window title here, No fill means no monitoring"),
        QStringLiteral("VideoCardMonitor=") + QString::number(controls.checkVideoCard()) +
            Tr(language, ";//是否监控掉显卡，0不监控，1监控", ";"),
        QStringLiteral("Check_Minimize=") + QString::number(controls.checkMinimize()) +
            QStringLiteral(";//"),
    };
    QString text;
    for (const QString& line : lines) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += line;
    }
    return text;
}
