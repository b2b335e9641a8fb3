#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Reads a HID report descriptor as the device hands it out (sysfs report_descriptor). The bytes
// come from outside, so every length is checked and nothing is trusted. Plain C++ without Qt so
// the fuzzer can build it alone.
namespace hid {

// The length of the largest output report in bytes plus one for the report id byte, as the
// device's capabilities count it; 0 when the descriptor declares no output report. Empty when
// the descriptor is malformed (an item cut short, a push/pop stack out of bounds).
std::optional<std::uint16_t> OutputReportByteLength(const std::uint8_t* data, std::size_t size);

} // namespace hid
