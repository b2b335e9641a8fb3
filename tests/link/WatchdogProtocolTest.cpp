#include "link/WatchdogProtocol.h"
#include "link/HidTransport.h"
#include "link/HidUevent.h"
#include "link/ReportDescriptor.h"
#include "link/SerialPort.h"
#include "link/SerialPortMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// --- Feed byte -------------------------------------------------------------------------------

struct FeedCase {
    const char* name;
    std::int16_t units;
    std::uint8_t byte;
};

class FeedByteTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(FeedByteTest, CarriesTheTimeoutWithTheTopBitClear) {
    EXPECT_EQ(protocol::FeedByte(GetParam().units), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Units, FeedByteTest,
                         ::testing::Values(FeedCase{"OneIsTenSeconds", 1, 0x01},
                                           FeedCase{"EighteenIs180Seconds", 18, 0x12},
                                           FeedCase{"MostTheWindowOffers", 127, 0x7F},
                                           FeedCase{"ZeroPassesAsIs", 0, 0x00},
                                           FeedCase{"InByteRangeKeepsLowSevenBits", 200, 0x48},
                                           FeedCase{"TopOfByteRange", 255, 0x7F},
                                           FeedCase{"NegativeClampsToShortest", -5, 0x01},
                                           FeedCase{"SmallestShortClampsToShortest", -32768, 0x01},
                                           FeedCase{"AboveByteClampsToLongest", 256, 0x7F},
                                           FeedCase{"LargestShortClampsToLongest", 32767, 0x7F}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Probe reply and version text ------------------------------------------------------------

struct ReplyCase {
    const char* name;
    std::vector<std::uint8_t> bytes; // what the read left in the buffer (cleared to zero first)
    bool answered;
    const char* version;
};

class ProbeReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ProbeReplyTest, ReadsAnswerAndVersion) {
    std::array<std::uint8_t, 256> buffer{};
    std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), buffer.begin());
    EXPECT_EQ(protocol::IsProbeReply(buffer.data()), GetParam().answered);
    if (GetParam().answered) {
        EXPECT_EQ(protocol::VersionText(protocol::ProbeVersion(buffer.data())),
                  QString::fromLatin1(GetParam().version));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ProbeReplyTest,
    ::testing::Values(ReplyCase{"Version0105", {0x81, 0x01, 0x05}, true, "3.0105"},
                      ReplyCase{"Version0AFF", {0x81, 0x0A, 0xFF}, true, "3.0AFF"},
                      ReplyCase{"Version9000", {0x81, 0x90, 0x00}, true, "3.9000"},
                      ReplyCase{"HighByteAbove7FIsUnsigned", {0x81, 0x80, 0x00}, true, "3.8000"},
                      ReplyCase{"LoneReplyByte", {0x81}, true, "3.0000"},
                      ReplyCase{
                          "TrailingBytesIgnored", {0x81, 0x01, 0x05, 0x99, 0x42}, true, "3.0105"},
                      ReplyCase{"Silence", {}, false, ""},
                      ReplyCase{"EchoedProbe", {0x80}, false, ""},
                      ReplyCase{"ReplyNotFirst", {0x00, 0x81, 0x01}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- HID report framing ----------------------------------------------------------------------

struct ReportCase {
    const char* name;
    std::uint8_t command;
    int length;
    std::vector<std::uint8_t> bytes;
};

class HidReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(HidReportTest, WritesReportIdCommandAndZeros) {
    std::array<std::uint8_t, HidTransport::kReportBufferSize> report{};
    report[1] = GetParam().command;
    EXPECT_EQ(protocol::HidReportBytes(report, GetParam().length), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, HidReportTest,
    ::testing::Values(
        ReportCase{"ResetLength9", 0xFF, 9, {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        ReportCase{"FeedLength9", 0x12, 9, {0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        ReportCase{"UnknownLengthStillCarriesCommand", 0xFF, 0, {0x00, 0xFF}},
        ReportCase{"LengthTwo", 0x7F, 2, {0x00, 0x7F}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HidReportTest, LengthBeyondTheBufferIsHeldToIt) {
    std::array<std::uint8_t, HidTransport::kReportBufferSize> report{};
    EXPECT_EQ(protocol::HidReportBytes(report, 4000).size(),
              std::size_t(HidTransport::kReportBufferSize));
}

TEST(SerialFramingTest, PortNamesAndLineSettings) {
    EXPECT_EQ(protocol::PortName(0), QStringLiteral("COM0:"));
    EXPECT_EQ(protocol::PortName(15), QStringLiteral("COM15:"));
    const auto line = SerialPort::ParseSettings(QString::fromLatin1(protocol::kLineSettings));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->baudRate, 9600);
    EXPECT_EQ(line->parity, 'n');
    EXPECT_EQ(line->dataBits, 8);
    EXPECT_EQ(line->stopBits, 1);
    EXPECT_FALSE(SerialPort::ParseSettings(QStringLiteral("9600,n,8")));
    EXPECT_FALSE(SerialPort::ParseSettings(QStringLiteral("fast,n,8,1")));
}

// --- COM port names to devices ---------------------------------------------------------------

struct MapCase {
    const char* name;
    QStringList list;
    QString port;
    QString device;
    QString devRoot = QStringLiteral("/dev");
};

class SerialPortMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(SerialPortMapTest, NamesTheDevice) {
    EXPECT_EQ(SerialPortMap(GetParam().list, GetParam().devRoot).DevicePath(GetParam().port),
              GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, SerialPortMapTest,
    ::testing::Values(
        MapCase{"Com0IsFirstUsbSerial", {}, "COM0:", "/dev/ttyUSB0"},
        MapCase{"Com7IsLastUsbSerial", {}, "COM7:", "/dev/ttyUSB7"},
        MapCase{"Com8IsFirstAcm", {}, "COM8:", "/dev/ttyACM0"},
        MapCase{"Com15IsLastAcm", {}, "COM15:", "/dev/ttyACM7"},
        MapCase{"Com16HasNone", {}, "COM16:", ""}, MapCase{"NotAComName", {}, "LPT1:", ""},
        MapCase{"ListFirstIsCom0", {"/tmp/a", "/tmp/b"}, "COM0:", "/tmp/a"},
        MapCase{"ListSecondIsCom1", {"/tmp/a", "/tmp/b"}, "COM1:", "/tmp/b"},
        MapCase{"BeyondTheListHasNone", {"/tmp/a"}, "COM3:", ""},
        MapCase{"Com0UnderTheDeviceRoot", {}, "COM0:", "/tmp/devfs/ttyUSB0", "/tmp/devfs"},
        MapCase{"Com15UnderTheDeviceRoot", {}, "COM15:", "/tmp/devfs/ttyACM7", "/tmp/devfs"},
        MapCase{"ListIgnoresTheDeviceRoot", {"/tmp/a"}, "COM0:", "/tmp/a", "/tmp/devfs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialPortMapTest, EnvironmentListSplitsOnCommas) {
    EXPECT_EQ(SerialPortMap::ParseList(QStringLiteral("/a, /b,,/c")),
              (QStringList{"/a", "/b", "", "/c"}));
    EXPECT_TRUE(SerialPortMap::ParseList(QStringLiteral("  ")).isEmpty());
}

// --- uevent and report descriptor ------------------------------------------------------------

struct UeventCase {
    const char* name;
    const char* text;
    bool parsed;
    std::uint32_t vendor;
    std::uint32_t product;
};

class UeventTest : public ::testing::TestWithParam<UeventCase> {};

TEST_P(UeventTest, FindsTheIds) {
    const auto ids = hid::ParseHidId(GetParam().text);
    ASSERT_EQ(ids.has_value(), GetParam().parsed);
    if (ids) {
        EXPECT_EQ(ids->vendor, GetParam().vendor);
        EXPECT_EQ(ids->product, GetParam().product);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Uevents, UeventTest,
    ::testing::Values(
        UeventCase{"Board", "DRIVER=hid-generic\nHID_ID=0003:00002704:00002017\nHID_NAME=x\n", true,
                   0x2704, 0x2017},
        UeventCase{"LowerCaseHex", "HID_ID=0003:0000046d:0000c52b", true, 0x046D, 0xC52B},
        UeventCase{"NoIdLine", "DRIVER=hid-generic\n", false, 0, 0},
        UeventCase{"MissingProduct", "HID_ID=0003:00002704\n", false, 0, 0},
        UeventCase{"NotHex", "HID_ID=0003:0000zz04:00002017\n", false, 0, 0},
        UeventCase{"TooLong", "HID_ID=0003:000000002704:00002017\n", false, 0, 0},
        UeventCase{"KeyInsideAnotherLine", "XHID_ID=0003:00002704:00002017\n", false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DescriptorCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint16_t> length;
};

class ReportDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ReportDescriptorTest, GivesTheOutputReportLength) {
    const auto& bytes = GetParam().bytes;
    EXPECT_EQ(hid::OutputReportByteLength(bytes.data(), bytes.size()), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ReportDescriptorTest,
    ::testing::Values(
        DescriptorCase{"BoardEightBytesOut",
                       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81,
                        0x02, 0x95, 0x08, 0x91, 0x02, 0xC0},
                       9},
        DescriptorCase{"InputOnly", {0x75, 0x08, 0x95, 0x40, 0x81, 0x02}, 0},
        DescriptorCase{"Empty", {}, 0},
        DescriptorCase{"BitsRoundUpToBytes", {0x75, 0x01, 0x95, 0x05, 0x91, 0x02}, 2},
        DescriptorCase{
            "LargestOfTwoReportIds",
            {0x85, 0x01, 0x75, 0x08, 0x95, 0x04, 0x91, 0x02, 0x85, 0x02, 0x95, 0x40, 0x91, 0x02},
            65},
        DescriptorCase{"OutputsOfOneReportAddUp",
                       {0x75, 0x08, 0x95, 0x02, 0x91, 0x02, 0x95, 0x03, 0x91, 0x02},
                       6},
        DescriptorCase{"PopRestoresPushedSize",
                       {0x75, 0x08, 0x95, 0x02, 0xA4, 0x75, 0x10, 0xB4, 0x91, 0x02},
                       3},
        DescriptorCase{"LongItemSkipped",
                       {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02},
                       2},
        DescriptorCase{"FourByteCountSaturates",
                       {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x02},
                       0xFFFF},
        DescriptorCase{"ItemCutShort", {0x75, 0x08, 0x96, 0x01}, std::nullopt},
        DescriptorCase{"LongItemCutShort", {0xFE, 0x10, 0x00, 0x01}, std::nullopt},
        DescriptorCase{"PopWithoutPush", {0xB4}, std::nullopt},
        DescriptorCase{"ReportIdZero", {0x85, 0x00}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportDescriptorTest, PushBeyondTheStackIsRejected) {
    const std::vector<std::uint8_t> pushes(64, 0xA4);
    EXPECT_FALSE(hid::OutputReportByteLength(pushes.data(), pushes.size()));
}

} // namespace
