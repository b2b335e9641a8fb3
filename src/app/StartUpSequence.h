#pragma once

#include "app/ClientParts.h"
#include "app/ClientPresenter.h"
#include "app/ClientServices.h"
#include "app/Environment.h"
#include "config/ConfigFile.h"
#include "config/SettingsControls.h"
#include "core/Events.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

// What start-up works on: the client's state, files and parts, each already built.
struct StartUpSteps {
    const Environment& env;
    MonitorState& state;
    SettingsControls& settings;
    ConfigFile& config;
    RunLog& log;
    ClientPresenter& presenter;
    ClientServices& services;
    ClientParts& parts;
    // What loading config.inf had to say before the start line; said right after it.
    std::vector<event::Event>& earlyLines;
    QString windowCaption;
    QString versionText;
    std::function<QDateTime()> clock;
    // False when the application check cannot look at windows (said once).
    std::function<bool()> windowsWatched;
    // The video card watch and the view.
    std::function<void()> refreshStatus;
    // Timer1: the link search runs from load until the board is found.
    QTimer& searchTimer;
};

// The window's load: every start-up step in its order, which the order of the first log lines
// follows.
void RunStartUp(const StartUpSteps& steps);
