#pragma once

#include "link/SerialPortMap.h"
#include "platform/AutostartEntries.h"
#include "platform/BootInfo.h"
#include "platform/CommandRun.h"
#include "platform/DeviceHolders.h"
#include "platform/FileSync.h"
#include "platform/FileSystemSync.h"
#include "platform/GracefulReboot.h"
#include "platform/HidrawBus.h"
#include "platform/HostResolver.h"
#include "platform/NetworkInterfaces.h"
#include "platform/ProcessState.h"
#include "platform/SerialLine.h"
#include "platform/UnitRestart.h"
#include "platform/VideoControllers.h"
#include "platform/WindowService.h"
#include "web/BrowserView.h"

#include <functional>
#include <memory>

// What the client reaches of the machine, each behind its interface. Each program's main builds
// the Linux ones (app/linux/LinuxClientServices.h); a test puts its fakes in their place.
struct ClientServices {
    // The link: the serial device table, the serial devices and the hidraw tree.
    SerialPortMap serialPorts{{}, QStringLiteral("/dev")};
    std::unique_ptr<platform::SerialLine> serialLine;
    std::unique_ptr<platform::HidrawBus> hidrawBus;
    // Who holds a serial port the link finds taken; none: it is said without them.
    std::unique_ptr<platform::DeviceHolders> serialHolders;
    // The application check and the title capture; the check reads a window owner's run state
    // under procRoot.
    std::unique_ptr<platform::WindowService> windows;
    QString procRoot = QStringLiteral("/proc");
    // The host check.
    std::unique_ptr<platform::HostResolver> resolver;
    // The video card watch.
    std::unique_ptr<platform::VideoControllers> videoControllers;
    // The device serial of the usage report.
    std::unique_ptr<platform::NetworkInterfaces> networkInterfaces;
    // The entry that starts the program at log-on.
    std::unique_ptr<platform::AutostartEntries> autostart;
    // The program's own files: the run log, config.inf, the reset history.
    std::shared_ptr<const platform::FileSync> files;
    // Restart safety: the boot's id and uptime, the sync before a reset, the graceful reboot.
    std::unique_ptr<platform::BootInfo> boot;
    std::unique_ptr<platform::FileSystemSync> sync;
    std::unique_ptr<platform::GracefulReboot> reboot;
    // The miner restarted before the PC: its systemd unit, or its command.
    std::unique_ptr<platform::UnitRestart> unitRestart;
    std::unique_ptr<platform::CommandRun> commands;
    // The window's web view, WebBrowser1. Without one the usage report and the advertisement
    // page are fetched without a screen.
    BrowserView* browser = nullptr;
    // Ends the program at once, without the shutdown: the scheduled restart. Tests count it.
    std::function<void()> endProgram = [] { platform::EndProcessNow(0); };
};
