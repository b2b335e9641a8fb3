#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Supervision state codes carried in MonitorState::State.
enum StateCode : std::uint8_t {
    StateNormal = 0,
    StateAppStopped = 1,
    StateHostLost = 2,
    StateCardLost = 3,
};

// The one field of the device capabilities that the link uses.
struct HidCapabilities {
    // Output report length in bytes, report id byte included.
    std::uint16_t OutputReportByteLength = 0;
};

inline constexpr double kProgramVersion = 4.036;
inline constexpr int kReportBufferSize = 129;

// All run-time state of the client. One instance, owned with the main window; every field starts
// at zero or empty and the start-up sequence stores the start values.
struct MonitorState {
    std::uint8_t Language = 0; // 1 = Chinese, anything else = English
    std::uint8_t FeedTick = 0;
    std::uint8_t LinkLogged = 0;
    std::uint8_t CardCount = 0;
    std::uint8_t LogStarted = 0;
    QString LastBootText;
    QString AutorunText;
    QString AppName;
    QString HttpName;
    QString LatestVersion;
    QString DownloadUrl;
    HidCapabilities HidCaps;
    QString DevicePath;
    int HidHandle = -1;     // file descriptor of the matched board, -1 = none
    int HidReadHandle = -1; // second descriptor, only closed at shutdown
    std::int16_t HidDetected = 0; // -1 true, 0 false
    std::array<std::uint8_t, kReportBufferSize> ReportBuffer{};
    std::uint8_t State = StateNormal;
    std::uint8_t LinkFailCount = 0;
    std::int32_t TimedRestartDays = 0;
    std::uint8_t HidLinked = 0;
    std::int16_t TimeoutUnits = 0;
    std::int64_t SearchTick = 0;
    int PortNumber = 0;
    std::int32_t RunSeconds = 0;
    std::uint32_t AppWindow = 0;      // X11 window id, 0 = none
    std::uint32_t LastForeground = 0; // X11 window id, 0 = none
    std::int32_t AdShown = 0;
    QString ConfigText;
};
