#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hid {

struct DeviceIds {
    std::uint32_t bus = 0;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
};

// The HID_ID line of a hidraw device's uevent ("HID_ID=0003:00002704:00002017"). Plain C++ for
// the fuzzer; empty when the line is missing or malformed.
std::optional<DeviceIds> ParseHidId(std::string_view uevent);

} // namespace hid
