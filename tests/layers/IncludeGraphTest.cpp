#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// The floors of the house, from the bottom: a file includes its own floor or a lower one.
// A folder not listed here (a new one) only has to stay out of circles.
const QHash<QString, int> kFloor = {
    {QStringLiteral("platform"), 0}, {QStringLiteral("core"), 1},    {QStringLiteral("config"), 2},
    {QStringLiteral("link"), 2},     {QStringLiteral("checks"), 2},  {QStringLiteral("web"), 2},
    {QStringLiteral("history"), 2},  {QStringLiteral("metrics"), 2}, {QStringLiteral("app"), 3},
    {QStringLiteral("ui"), 4},       {QStringLiteral("daemon"), 4},
};

struct Include {
    QString file; // relative to src
    QString from; // the file's folder under src
    QString to;   // the included file's folder under src
    QString line;
};

QList<Include> ProjectIncludes() {
    const QString root = QStringLiteral(BC_SOURCE_DIR);
    const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"(([a-z]+)/[^"]+)")re"),
                                     QRegularExpression::MultilineOption);
    QList<Include> includes;
    QDirIterator files(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString relative = path.mid(root.size() + 1);
        const QString from = relative.section(QLatin1Char('/'), 0, 0);
        auto matches = include.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const auto match = matches.next();
            if (QFile::exists(root + QLatin1Char('/') + match.captured(1)))
                includes.append({relative, from, match.captured(2), match.captured(1)});
        }
    }
    return includes;
}

TEST(IncludeGraph, EveryArrowPointsDown) {
    const QList<Include> includes = ProjectIncludes();
    ASSERT_GT(includes.size(), 50) << "no sources under " << BC_SOURCE_DIR;
    for (const Include& include : includes) {
        if (!kFloor.contains(include.from) || !kFloor.contains(include.to))
            continue;
        EXPECT_LE(kFloor[include.to], kFloor[include.from])
            << include.file.toStdString() << " includes " << include.line.toStdString();
    }
}

TEST(IncludeGraph, NoCircle) {
    QHash<QString, QSet<QString>> arrows;
    for (const Include& include : ProjectIncludes()) {
        if (include.from != include.to)
            arrows[include.from].insert(include.to);
    }
    // Depth first; a folder met again while still on the path closes a circle.
    QSet<QString> done;
    QStringList path;
    std::function<void(const QString&)> visit = [&](const QString& folder) {
        if (done.contains(folder))
            return;
        if (path.contains(folder)) {
            ADD_FAILURE() << "circle: "
                          << (path.join(QStringLiteral(" -> ")) + QStringLiteral(" -> ") + folder)
                                 .toStdString();
            return;
        }
        path.append(folder);
        for (const QString& next : arrows.value(folder))
            visit(next);
        path.removeLast();
        done.insert(folder);
    };
    for (auto it = arrows.cbegin(); it != arrows.cend(); ++it)
        visit(it.key());
}

// src/platform holds the interfaces and pure readers; the machine's own parts live below it.
TEST(IncludeGraph, PlatformInterfacesNeedNoLinuxPart) {
    for (const Include& include : ProjectIncludes()) {
        if (include.from == QStringLiteral("platform") &&
            !include.file.startsWith(QStringLiteral("platform/linux/"))) {
            EXPECT_FALSE(include.line.startsWith(QStringLiteral("platform/linux/")))
                << include.file.toStdString() << " includes " << include.line.toStdString();
        }
    }
}

// platform/linux is a floor of its own: the machine's implementations are chosen where the
// programs are put together (app/linux, the programs' mains), and every library above platform
// reaches them only through the interfaces in src/platform.
TEST(IncludeGraph, OnlyTheCompositionPlacesIncludeTheLinuxParts) {
    const QStringList mayInclude = {QStringLiteral("platform/linux/"), QStringLiteral("app/linux/"),
                                    QStringLiteral("ui/"), QStringLiteral("daemon/")};
    for (const Include& include : ProjectIncludes()) {
        if (!include.line.startsWith(QStringLiteral("platform/linux/")))
            continue;
        const bool allowed =
            std::any_of(mayInclude.cbegin(), mayInclude.cend(),
                        [&](const QString& place) { return include.file.startsWith(place); });
        EXPECT_TRUE(allowed) << include.file.toStdString() << " includes "
                             << include.line.toStdString();
    }
}

} // namespace
