/*
 * Runs readelf -d on each core-level test binary and checks that none of the shared libraries it
 * names needs a screen. NeededLibraries gathers the NEEDED lines, and the parameterized test
 * checks them once for each binary path given at build time.
 */
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace {

struct BinaryCase {
    const char* name;
    const char* path;
};

void PrintTo(const BinaryCase& c, std::ostream* os) {
    *os << c.name;
}

// The shared libraries the binary names (readelf -d), one NEEDED line each.
QByteArray NeededLibraries(const char* path) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QString::fromUtf8(path)});
    // Waits at most 30 s. If readelf cannot run, the output is empty, and the libQt6Core check
    // below fails rather than letting the library checks pass on nothing.
    readelf.waitForFinished(30000);
    QByteArray needed;
    for (const QByteArray& line : readelf.readAllStandardOutput().split('\n')) {
        if (line.contains("(NEEDED)"))
            needed += line + '\n';
    }
    return needed;
}

class CoreTestBinary : public ::testing::TestWithParam<BinaryCase> {};

// Below the faces nothing needs a screen: no Widgets, no WebEngine, no Gui, no xcb, no libpci.
TEST_P(CoreTestBinary, LinksNoWidgetsWebEngineXcbOrPci) {
    const QByteArray needed = NeededLibraries(GetParam().path);
    ASSERT_TRUE(needed.contains("libQt6Core")) << "readelf found nothing in " << GetParam().path;
    for (const char* library : {"Widgets", "WebEngine", "Qt6Gui", "libxcb", "libpci"})
        EXPECT_FALSE(needed.contains(library)) << library << " in\n" << needed.toStdString();
}

// The empty prefix leaves only the generator's names, as in
// CoreTestBinary.LinksNoWidgetsWebEngineXcbOrPci/Core.
INSTANTIATE_TEST_SUITE_P(, CoreTestBinary,
                         ::testing::Values(BinaryCase{"Core", BC_CORE_TESTS},
                                           BinaryCase{"Config", BC_CONFIG_TESTS},
                                           BinaryCase{"Link", BC_LINK_TESTS},
                                           BinaryCase{"App", BC_APP_TESTS},
                                           BinaryCase{"Metrics", BC_METRICS_TESTS}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
