/*
 * Reads the bus, vendor and product out of the HID_ID line of a uevent text, parsing each
 * colon-separated field as hex.
 */
#include "link/HidUevent.h"

namespace hid {
namespace {

// Accepts 1 to 8 hex digits in either case, so the value always fits in 32 bits; a sign, a space
// or an empty field is rejected.
std::optional<std::uint32_t> Hex32(std::string_view text) {
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

std::optional<DeviceIds> ParseHidId(std::string_view uevent) {
    constexpr std::string_view key = "HID_ID=";
    while (!uevent.empty()) {
        const std::size_t end = uevent.find('\n');
        std::string_view line = uevent.substr(0, end);
        // The last line needs no newline; after it the view is emptied, which ends the loop.
        uevent = end == std::string_view::npos ? std::string_view{} : uevent.substr(end + 1);
        // Only the first HID_ID line counts: a malformed one returns empty instead of searching
        // further.
        if (line.substr(0, key.size()) != key)
            continue;
        line.remove_prefix(key.size());
        const std::size_t first = line.find(':');
        if (first == std::string_view::npos)
            return std::nullopt;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos)
            return std::nullopt;
        const auto bus = Hex32(line.substr(0, first));
        const auto vendor = Hex32(line.substr(first + 1, second - first - 1));
        // The product field runs to the end of the line, so a fourth field or a carriage return
        // makes Hex32 fail; "0003:00002704:00002017" gives bus 3, vendor 0x2704 and product
        // 0x2017.
        const auto product = Hex32(line.substr(second + 1));
        if (!bus || !vendor || !product)
            return std::nullopt;
        return DeviceIds{*bus, *vendor, *product};
    }
    return std::nullopt;
}

} // namespace hid
