#pragma once

#include "core/Events.h"
#include "platform/AutostartEntries.h"

#include <QString>

#include <cstdint>
#include <optional>

// Makes the program start at the user's log-on: the autostart entry named after the executable
// ("<name>.desktop") runs the executable from where it was started this time. Written at every
// start. Returns what the run log says when the entry could not be written, none otherwise.
std::optional<event::Note> CreateStartupShortcut(platform::AutostartEntries& entries,
                                                 const QString& executablePath);

// Whether the autostart entry of the executable, as it stands now, will start it at log-on.
bool StartupShortcutStartsProgram(const platform::AutostartEntries& entries,
                                  const QString& executablePath);
