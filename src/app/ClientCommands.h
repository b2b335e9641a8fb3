#pragma once

#include "core/Events.h"

class ClientView;
class QObject;
class SettingsControls;

// What a face (the window, the service) asks of the client. Called on the core's thread: a face
// on another thread queues its calls to receiver().
class ClientCommands {
public:
    virtual ~ClientCommands() = default;

    // The object on the core's thread the face's calls are queued to.
    virtual QObject& receiver() = 0;
    // The face registers itself before StartUp; until then what is shown goes to memory.
    virtual void setView(ClientView& view) = 0;
    // What the face edits; the core's thread's.
    virtual SettingsControls& settings() = 0;

    // The window's load: every start-up step in its order.
    virtual void StartUp() = 0;
    // The window's unload: closes what the link holds open. Runs once; sends and logs nothing.
    virtual void ShutDown() = 0;
    // Reads config.inf and brindlecove.ini again and applies them (the service's SIGHUP).
    virtual void ReloadSettings() = 0;

    virtual void ResetNow() = 0;            // Command1: logs the manual restart, then resets
    virtual void Save() = 0;                // Command_save
    virtual void ClearLog() = 0;            // Command4
    virtual void TestApp() = 0;             // Command_test_app
    virtual void TestHost() = 0;            // Command_test_link
    virtual void ListVideoCards() = 0;      // Command_video_card_list
    virtual void CaptureTitle() = 0;        // Command_auto_get
    virtual void StartUpdateDownload() = 0; // a click on the status line Label2

    // A line of the face's own in the run log.
    virtual void Log(const event::Event& event) = 0;
};
