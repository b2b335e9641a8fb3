#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A hidraw device laid out the way the kernel shows it, under two roots of one's own choosing:
// <sysfs>/class/hidraw/hidrawN/device/{uevent,report_descriptor} and the node <devfs>/hidrawN,
// here a FIFO whose reader plays the device.
namespace boardsim {

struct HidNode {
    std::string sysfsRoot;
    std::string devfsRoot;
    int number = 0;
    std::uint16_t vendor = 0x2704;
    std::uint16_t product = 0x2017;
    std::vector<std::uint8_t> descriptor;

    std::string devicePath() const;
    std::string sysfsDir() const;
};

// A vendor collection with an 8-byte input and an 8-byte output report, no report ids: the
// output report length as the capabilities count it is 9.
std::vector<std::uint8_t> BoardReportDescriptor();

// Creates the sysfs files and the FIFO. False with a reason on failure.
bool CreateHidNode(const HidNode& node, std::string* error);
// Removes the files, the directory and the FIFO again.
void RemoveHidNode(const HidNode& node);

} // namespace boardsim
