#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ctime>
#include <dirent.h>
#include <sys/types.h>

namespace platform {

// Counts the PCI devices of one base class straight from sysfs: one listing of bus/pci/devices
// and one read of each device's `class` file. Cheap enough to run every second, unlike a libpci
// set-up and bus scan.
//
// It judges the devices as libpci's sysfs backend does: an entry that is not a device address, or
// a class file that cannot be read, makes the whole count fail; a class file that does not parse
// counts as class 0.
//
// A device's class never changes while it is on the bus: a class file is read when it first
// shows, and later only looked at (one stat instead of an open, a read and a close); a file that
// is not the same one as before (another inode or change time: a device that left and came back)
// is read again. The devices folder stays open between counts, so a count walks no path to it;
// one that was removed or replaced under its name is opened anew.
class SysfsPciClasses {
public:
    // `sysfsRoot` is the folder that holds bus/pci (normally /sys).
    explicit SysfsPciClasses(QString sysfsRoot);

    // The addresses of the devices whose base class (the top byte of the class code) is
    // `baseClass`, in bus order; nothing, with `error` set, when the tree cannot be read. With
    // `offBusIsGone`, a device whose configuration space reads all ones is left out: reading it
    // costs an open and a read of each such device's `config`.
    std::optional<QStringList> Devices(unsigned baseClass, bool offBusIsGone, QString* error) const;

private:
    struct Known {
        std::string name;
        ino_t inode = 0;
        timespec changed{};
        int classCode = 0;
        bool listed = false; // in the listing now being read
    };

    struct DirCloser {
        void operator()(DIR* dir) const { closedir(dir); }
    };

    QByteArray devicesPath_;
    mutable std::unique_ptr<DIR, DirCloser> devices_;
    mutable std::vector<Known> known_;
};

} // namespace platform
