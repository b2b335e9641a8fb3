/*
 * Assembles the Linux ClientServices by building each platform service. The sysfs, devfs and
 * procfs roots come from the environment, or default to /sys, /dev and /proc when it leaves them
 * empty. The serial port map, hidraw bus and PCI video controllers read these roots. procRoot is
 * stored once and then shared by the device holders and the boot info. files is held as a shared
 * pointer, and every other service is held as a unique pointer.
 */
#include "app/linux/LinuxClientServices.h"

#include "platform/linux/LinuxFileSync.h"
#include "platform/linux/LinuxHidrawBus.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LogindReboot.h"
#include "platform/linux/PciVideoControllers.h"
#include "platform/linux/PosixSerialLine.h"
#include "platform/linux/ProcBootInfo.h"
#include "platform/linux/ProcDeviceHolders.h"
#include "platform/linux/ProcessCommandRun.h"
#include "platform/linux/QtHostResolver.h"
#include "platform/linux/SystemdUnitRestart.h"
#include "platform/linux/ThreadedSync.h"
#include "platform/linux/XcbWindowService.h"
#include "platform/linux/XdgAutostartEntries.h"

#include <unistd.h>

namespace {

QString SysfsRoot(const Environment& env) {
    // An empty override means the real mount, so an empty sysfsRoot gives "/sys", and the two
    // functions below behave the same way.
    return env.sysfsRoot.isEmpty() ? QStringLiteral("/sys") : env.sysfsRoot;
}

QString DevfsRoot(const Environment& env) {
    return env.devfsRoot.isEmpty() ? QStringLiteral("/dev") : env.devfsRoot;
}

QString ProcfsRoot(const Environment& env) {
    return env.procfsRoot.isEmpty() ? QStringLiteral("/proc") : env.procfsRoot;
}

} // namespace

ClientServices LinuxClientServices(const Environment& env) {
    ClientServices services;
    // The port list from the environment is parsed first, then mapped under the devfs root.
    services.serialPorts = SerialPortMap(SerialPortMap::ParseList(env.serialPorts), DevfsRoot(env));
    services.serialLine = std::make_unique<platform::PosixSerialLine>();
    services.hidrawBus = std::make_unique<platform::LinuxHidrawBus>(SysfsRoot(env), DevfsRoot(env));
    services.windows = std::make_unique<platform::XcbWindowService>();
    // This must come before the device holders and the boot info, because both read
    // services.procRoot.
    services.procRoot = ProcfsRoot(env);
    services.serialHolders =
        std::make_unique<platform::ProcDeviceHolders>(services.procRoot, ::getpid());
    services.resolver = std::make_unique<platform::QtHostResolver>();
    services.videoControllers = std::make_unique<platform::PciVideoControllers>(SysfsRoot(env));
    services.networkInterfaces = std::make_unique<platform::LinuxNetworkInterfaces>();
    services.autostart = std::make_unique<platform::XdgAutostartEntries>(
        platform::XdgAutostartEntries::FolderFor(env.xdgConfigHome, env.userHome));
    services.files = std::make_shared<platform::LinuxFileSync>();
    services.boot = std::make_unique<platform::ProcBootInfo>(services.procRoot);
    services.sync = std::make_unique<platform::ThreadedSync>();
    services.reboot = std::make_unique<platform::LogindReboot>();
    services.unitRestart = std::make_unique<platform::SystemdUnitRestart>();
    services.commands = std::make_unique<platform::ProcessCommandRun>();
    return services;
}
