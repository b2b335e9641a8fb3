#pragma once

#include <QString>

#include <cstdint>

// Supervision state codes carried in MonitorState::State. Each check sets its own code, so the set
// stays open: a new check takes a free number in its own file.
using StateCode = std::uint8_t;
inline constexpr StateCode StateNormal = 0;
inline constexpr StateCode StateAppStopped = 1;
inline constexpr StateCode StateHostLost = 2;
inline constexpr StateCode StateCardLost = 3;

inline constexpr double kProgramVersion = 4.036;

// All run-time state of the client. One instance, owned with the main window; every field starts
// at zero or empty and the start-up sequence stores the start values.
struct MonitorState {
    std::uint8_t Language = 0; // 1 = Chinese, anything else = English
    std::uint8_t LinkLogged = 0;
    std::uint8_t CardCount = 0;
    std::uint8_t LogStarted = 0;
    QString LastBootText;
    QString AutorunText;
    QString AppName;
    QString HttpName;
    QString LatestVersion;
    QString DownloadUrl;
    StateCode State = StateNormal;
    std::uint8_t LinkFailCount = 0;
    std::int32_t TimedRestartDays = 0;
    std::int16_t TimeoutUnits = 0;
    std::int32_t RunSeconds = 0;
    std::uint32_t AppWindow = 0;      // X11 window id, 0 = none
    std::uint32_t LastForeground = 0; // X11 window id, 0 = none
    std::int32_t AdShown = 0;
    QString ConfigText;
};
