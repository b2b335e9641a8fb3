/*
 * Walks a HID report descriptor item by item. It tracks the global report size, count and id, with
 * push and pop, and sums the bits of each Output item per report id; the largest total becomes a
 * byte length. Every read is checked against size, and an item cut short, a bad report id or a
 * push/pop out of range ends the walk with no result.
 */
#include "link/ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <map>

namespace hid {
namespace {

enum ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2 };
enum MainTag : std::uint8_t { Output = 0x9 };
enum GlobalTag : std::uint8_t {
    ReportSize = 0x7,
    ReportId = 0x8,
    ReportCount = 0x9,
    Push = 0xA,
    Pop = 0xB
};

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::size_t kMaxPushDepth = 32;
constexpr std::uint64_t kMaxBits = 8ull * 0x10000; // beyond any length the capabilities can hold

struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// HID short item data is little-endian: the bytes 0x40 0x01 give 0x140.
std::uint32_t Unsigned(const std::uint8_t* p, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

} // namespace

std::optional<std::uint16_t> OutputReportByteLength(const std::uint8_t* data, std::size_t size) {
    // A null pointer is accepted only with size 0, which yields 0 because there is no output
    // report.
    if (data == nullptr && size != 0)
        return std::nullopt;

    GlobalState global;
    std::array<GlobalState, kMaxPushDepth> stack{};
    std::size_t depth = 0;
    std::map<std::uint8_t, std::uint64_t> outputBits; // per report id, saturating at kMaxBits

    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t prefix = data[pos];
        if (prefix == kLongItemPrefix) {
            // Long items carry vendor data only: skip them whole.
            if (size - pos < 3)
                return std::nullopt;
            // A long item is laid out as prefix, data length, tag, and then that many data bytes.
            const std::size_t length = data[pos + 1];
            if (size - pos - 3 < length)
                return std::nullopt;
            pos += 3 + length;
            continue;
        }
        // The low two bits give 0, 1, 2 or 4 data bytes; since pos < size, size - pos - 1 cannot
        // wrap.
        const std::size_t dataSize = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (size - pos - 1 < dataSize)
            return std::nullopt;
        const std::uint8_t type = (prefix >> 2) & 0x03;
        // For example, prefix 0x91 has size code 1, type Main and tag Output; 0x75 is Report Size,
        // 0x95 is Report Count and 0x85 is Report ID.
        const std::uint8_t tag = prefix >> 4;
        const std::uint32_t value = Unsigned(data + pos + 1, dataSize);
        pos += 1 + dataSize;

        if (type == Main && tag == Output) {
            // Two 32-bit values multiply within 64 bits, and both the product and the running
            // total are capped at kMaxBits, so the sum cannot wrap.
            const std::uint64_t bits = std::min<std::uint64_t>(
                static_cast<std::uint64_t>(global.reportSize) * global.reportCount, kMaxBits);
            // Output items that come before any Report ID item are counted under id 0.
            std::uint64_t& total = outputBits[global.reportId];
            total = std::min(total + bits, kMaxBits);
        } else if (type == Global) {
            switch (tag) {
            case ReportSize:
                global.reportSize = value;
                break;
            case ReportCount:
                global.reportCount = value;
                break;
            case ReportId:
                if (value == 0 || value > 0xFF)
                    return std::nullopt; // id 0 is reserved
                global.reportId = static_cast<std::uint8_t>(value);
                break;
            case Push:
                if (depth == kMaxPushDepth)
                    return std::nullopt;
                stack[depth++] = global;
                break;
            case Pop:
                if (depth == 0)
                    return std::nullopt;
                global = stack[--depth];
                break;
            default:
                break;
            }
        }
    }

    std::uint64_t largest = 0;
    for (const auto& [id, bits] : outputBits)
        largest = std::max(largest, bits);
    if (outputBits.empty())
        return std::uint16_t{0};
    // The total is rounded up to whole bytes and one id byte is added: Report Size 8 times Report
    // Count 64 is 512 bits, which is 64 bytes, giving 65. The kMaxBits cap would give 65537, which
    // is clamped to 0xFFFF.
    const std::uint64_t bytes = (largest + 7) / 8 + 1;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes, 0xFFFF));
}

} // namespace hid
