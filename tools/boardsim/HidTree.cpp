#include "HidTree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardsim {
namespace {

bool MakeDirs(const std::string& path, std::string* error) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = partial + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool WriteFile(const std::string& path, const void* data, std::size_t size, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) {
        *error = path + ": write failed";
        return false;
    }
    return true;
}

} // namespace

std::string HidNode::devicePath() const {
    return devfsRoot + "/hidraw" + std::to_string(number);
}

std::string HidNode::sysfsDir() const {
    return sysfsRoot + "/class/hidraw/hidraw" + std::to_string(number);
}

std::vector<std::uint8_t> BoardReportDescriptor() {
    return {
        0x06, 0x00, 0xFF, // usage page (vendor 0xFF00)
        0x09, 0x01,       // usage 1
        0xA1, 0x01,       // collection (application)
        0x15, 0x00,       //   logical minimum 0
        0x26, 0xFF, 0x00, //   logical maximum 255
        0x75, 0x08,       //   report size 8
        0x95, 0x08,       //   report count 8
        0x09, 0x02,       //   usage 2
        0x81, 0x02,       //   input (data, variable, absolute)
        0x95, 0x08,       //   report count 8
        0x09, 0x03,       //   usage 3
        0x91, 0x02,       //   output (data, variable, absolute)
        0xC0,             // end collection
    };
}

bool CreateHidNode(const HidNode& node, std::string* error) {
    const std::string device = node.sysfsDir() + "/device";
    if (!MakeDirs(device, error) || !MakeDirs(node.devfsRoot, error))
        return false;
    char uevent[256];
    const int n =
        std::snprintf(uevent, sizeof uevent,
                      "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Brindlecove Watchdog\n"
                      "MODALIAS=hid:b0003g0001v%08Xp%08X\n",
                      node.vendor, node.product, node.vendor, node.product);
    if (!WriteFile(device + "/uevent", uevent, static_cast<std::size_t>(n), error) ||
        !WriteFile(device + "/report_descriptor", node.descriptor.data(), node.descriptor.size(),
                   error))
        return false;
    ::unlink(node.devicePath().c_str());
    if (::mkfifo(node.devicePath().c_str(), 0660) != 0) {
        *error = node.devicePath() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void RemoveHidNode(const HidNode& node) {
    const std::string device = node.sysfsDir() + "/device";
    ::unlink((device + "/uevent").c_str());
    ::unlink((device + "/report_descriptor").c_str());
    ::rmdir(device.c_str());
    ::rmdir(node.sysfsDir().c_str());
    ::unlink(node.devicePath().c_str());
}

} // namespace boardsim
