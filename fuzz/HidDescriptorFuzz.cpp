// libFuzzer target: the report descriptor and the uevent text come from the device.
#include "link/HidUevent.h"
#include "link/ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto length = hid::OutputReportByteLength(data, size);
    if (length && size == 0 && *length != 0)
        __builtin_trap();
    hid::ParseHidId(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
