#include "web/DeviceSerial.h"

#include "platform/linux/LinuxNetworkInterfaces.h"
#include "support/FakeNetworkInterfaces.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::array<std::uint8_t, 8>;

struct SerialCase {
    const char* name;
    Bytes address;
    const char* text;
    const char* serial;
};

void PrintTo(const SerialCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceSerialTable : public ::testing::TestWithParam<SerialCase> {};

TEST_P(DeviceSerialTable, AddressGivesTextAndSerial) {
    const SerialCase& c = GetParam();
    const QString text = FormatMacAddress(c.address);
    EXPECT_EQ(text, QString::fromLatin1(c.text));
    EXPECT_EQ(DeviceSerialFromAddress(text), QString::fromLatin1(c.serial));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DeviceSerialTable,
    ::testing::Values(
        SerialCase{
            "Positive", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "00-1A-2B-3C-4D-5E", "81001503"},
        SerialCase{"NegativeSignCutOff",
                   {0x10, 0x22, 0x33, 0xC4, 0x55, 0xE6},
                   "10-22-33-C4-55-E6",
                   "23349465"},
        SerialCase{"NegativeSignKept",
                   {0x02, 0x45, 0x23, 0xF1, 0x00, 0xFF},
                   "02-45-23-F1-00-FF",
                   "-974006"},
        SerialCase{"AllZero", {}, "00-00-00-00-00-00", "5"},
        SerialCase{"AllFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FF-FF-FF-FF-FF-FF", "4"},
        // Bytes 7 and 8 of a long address are dropped.
        SerialCase{"EightByteAddress",
                   {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x77, 0x88},
                   "00-1A-2B-3C-4D-5E",
                   "81001503"},
        // Bytes 1 and 5 take no part.
        SerialCase{"OtherFirstAndFifthByte",
                   {0xAB, 0x1A, 0x2B, 0x3C, 0xCD, 0x5E},
                   "AB-1A-2B-3C-CD-5E",
                   "81001503"},
        // s = 00008011: read as 32 bits it is +32785, not the 16-bit -32751.
        SerialCase{"HighBitOnlyInLowWord",
                   {0x00, 0x11, 0x80, 0x00, 0x22, 0x00},
                   "00-11-80-00-22-00",
                   "32790"},
        // s = 7FFFFFFF: adding 5 goes past the 32-bit range without wrapping.
        SerialCase{"LargestPositive",
                   {0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x7F},
                   "00-FF-FF-FF-00-7F",
                   "47483652"}),
    [](const auto& info) { return std::string(info.param.name); });

platform::NetworkInterface Nic(int index, const char* name, Bytes address, bool loopback = false) {
    platform::NetworkInterface nic;
    nic.index = index;
    nic.name = QString::fromLatin1(name);
    nic.hardwareAddress = address;
    nic.loopback = loopback;
    return nic;
}

TEST(DeviceSerial, FirstInterfaceByIndexAfterLoopbackCounts) {
    FakeNetworkInterfaces nics;
    // Listed out of order: the kernel's interface index decides.
    nics.list = {Nic(3, "wlan0", {0x10, 0x22, 0x33, 0xC4, 0x55, 0xE6}), Nic(1, "lo", {}, true),
                 Nic(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})};
    EXPECT_EQ(GetMacAddresses(nics.list), QStringList({QStringLiteral("00-1A-2B-3C-4D-5E"),
                                                       QStringLiteral("10-22-33-C4-55-E6")}));
    const DeviceSerial serial = ComputeDeviceSerial(nics);
    EXPECT_EQ(serial.sn, QStringLiteral("81001503"));
    EXPECT_TRUE(serial.LogText(1).isEmpty());
}

TEST(DeviceSerial, AdapterWithoutAddressCountsWhenFirst) {
    FakeNetworkInterfaces nics;
    nics.list = {Nic(1, "lo", {}, true), Nic(2, "tun0", {}),
                 Nic(3, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})};
    EXPECT_EQ(ComputeDeviceSerial(nics).sn, QStringLiteral("5"));
}

TEST(DeviceSerial, OnlyLoopbackGivesFallbackAndSaysSo) {
    FakeNetworkInterfaces nics;
    nics.list = {Nic(1, "lo", {}, true)};
    const DeviceSerial serial = ComputeDeviceSerial(nics);
    EXPECT_EQ(serial.sn, QStringLiteral("5"));
    EXPECT_TRUE(serial.noAdapter);
    EXPECT_EQ(serial.LogText(0), QStringLiteral("No network adapter; device serial 5"));
}

TEST(DeviceSerial, UnreadableListGivesFallbackWithReason) {
    FakeNetworkInterfaces nics;
    nics.fails = true;
    const DeviceSerial serial = ComputeDeviceSerial(nics);
    EXPECT_EQ(serial.sn, QStringLiteral("5"));
    EXPECT_EQ(serial.LogText(0), QStringLiteral("Cannot list the network adapters: Operation not "
                                                "permitted; device serial 5"));
}

TEST(DeviceSerial, RealInterfacesListLoopbackFlagged) {
    platform::LinuxNetworkInterfaces nics;
    QList<platform::NetworkInterface> list;
    QString error;
    ASSERT_TRUE(nics.List(&list, &error)) << error.toStdString();
    const auto lo = std::find_if(list.begin(), list.end(),
                                 [](const auto& n) { return n.name == QLatin1String("lo"); });
    ASSERT_NE(lo, list.end());
    EXPECT_TRUE(lo->loopback);
    EXPECT_GT(lo->index, 0);
    for (const auto& nic : list) {
        if (nic.name != QLatin1String("lo")) {
            EXPECT_FALSE(nic.loopback) << nic.name.toStdString();
        }
    }
}

} // namespace
