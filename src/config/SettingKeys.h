#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The six keys of config.inf in the order of the file's lines: the one list that the reader, the
// writer, the defaults, the controls and the file check go through.
enum class SettingId { Timeout, TimedRestartDays, HttpName, AppName, VideoCardMonitor, Minimize };

// How a value is read: a number of seconds, a number of days, free text, or a check box (0, 1).
enum class SettingKind { Seconds, Days, Text, Check };

struct SettingKey {
    SettingId id;
    const char* name;
    SettingKind kind;
    // The default value as the controls show it ("" for a text).
    const char* defaultText;
    // What the controls hold: seconds 10..1270 (the scroll bar's 1..127 times 10), days 0..99,
    // a check box 0..1. Unused for texts.
    int min;
    int max;
    // The comment after the value, ";" included; line 3 ends with the example host name.
    const char* commentChinese;
    const char* commentEnglish;
    bool commentEndsWithExampleHost;
};

inline constexpr int kSettingCount = 6;

// clang-format off
inline constexpr std::array<SettingKey, kSettingCount> kSettingKeys{{
    {SettingId::Timeout, "timeout", SettingKind::Seconds, "180", 10, 1270,
     ";//超时复位时间，只能为10的整数，范围10-1270秒",
     ";//Timeout reset time can only be 10 integers, range 10-1270 seconds", false},
    {SettingId::TimedRestartDays, "TimedRestartDays", SettingKind::Days, "7", 0, 99,
     ";//定时自动重启天数", ";//Auto restart days", false},
    {SettingId::HttpName, "HttpName", SettingKind::Text, "", 0, 0,
     ";//被监控的链接域名，不填表示不监控,如",
     ";//The linked domain name is not filled to indicate that it is not monitored,for example:",
     true},
    {SettingId::AppName, "AppName", SettingKind::Text, "", 0, 0, ";//被监控的程序名称",
     ";//Fill in the window title here, No fill means no monitoring", false},
    {SettingId::VideoCardMonitor, "VideoCardMonitor", SettingKind::Check, "0", 0, 1,
     ";//是否监控掉显卡，0不监控，1监控", ";", false},
    {SettingId::Minimize, "Check_Minimize", SettingKind::Check, "0", 0, 1, ";//", ";//", false},
}};
// clang-format on

inline constexpr const SettingKey& Key(SettingId id) {
    return kSettingKeys[static_cast<std::size_t>(id)];
}

inline QString KeyName(SettingId id) {
    return QString::fromLatin1(Key(id).name);
}

// The read-only key that the writer never writes; its value is kept and used for nothing.
inline constexpr const char* kAutorunKey = "autorun";

// One seconds-per-position of the timeout scroll bar.
inline constexpr int kSecondsPerTimeoutUnit = 10;
