#include "web/UsageReport.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* name;
    const char* serial;
    const char* computer;
    const char* expected;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageReportAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(UsageReportAddressTable, BuildsQuery) {
    const AddressCase& c = GetParam();
    const QUrl url =
        UsageReportAddress(QStringLiteral("vendor.example"), QString::fromUtf8(c.serial),
                           QString::fromUtf8(c.computer), QStringLiteral("4.036"));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Values, UsageReportAddressTable,
    ::testing::Values(
        AddressCase{
            "PlainName", "81001503", "MINER01",
            "http://vendor.example/device/GetUseTimes.asp?DeviceSn=81001503&cpu_name=MINER01"
            "&link_type=Fenwickhollow&version=4.036&Logo=0"},
        AddressCase{"UnsetName", "81001503", "",
                    "http://vendor.example/device/GetUseTimes.asp?DeviceSn=81001503&cpu_name="
                    "&link_type=Fenwickhollow&version=4.036&Logo=0"},
        AddressCase{"ShortNegativeSerial", "-974006", "rig",
                    "http://vendor.example/device/GetUseTimes.asp?DeviceSn=-974006&cpu_name=rig"
                    "&link_type=Fenwickhollow&version=4.036&Logo=0"},
        // "&" and "#" in a name would otherwise add a key or end the query.
        AddressCase{"NameWithQuerySyntax", "5", "a&Logo=1#x y",
                    "http://vendor.example/device/GetUseTimes.asp?DeviceSn=5&cpu_name=a%26Logo%3D1"
                    "%23x%20y&link_type=Fenwickhollow&version=4.036&Logo=0"},
        AddressCase{
            "NonAsciiName", "5", "矿机",
            "http://vendor.example/device/GetUseTimes.asp?DeviceSn=5&cpu_name=%E7%9F%BF%E6%9C%BA"
            "&link_type=Fenwickhollow&version=4.036&Logo=0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsageReport, HostWithPortAndAdPage) {
    EXPECT_EQ(AdPageAddress(QStringLiteral("127.0.0.1:8080")).toString(),
              QStringLiteral("http://127.0.0.1:8080/products/watchdog/ad.html"));
}

} // namespace
