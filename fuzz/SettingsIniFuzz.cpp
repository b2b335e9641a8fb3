// libFuzzer target: arbitrary bytes as brindlecove.ini, read as at start-up and on a reload.
#include "config/ExtraSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One folder for the whole run: the reader takes a path.
    static const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("brindlecove.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        std::abort();
    file.close();

    const ExtraSettingsLoad start = LoadExtraSettings(path);
    // A reload fails safe as start-up does: whatever ran before, the same dry run or none.
    for (const bool dryBefore : {false, true}) {
        ExtraSettings running;
        running.dryRun = dryBefore;
        if (LoadExtraSettings(path, &running).settings.dryRun != start.settings.dryRun)
            std::abort();
    }
    // Each finding is said once.
    QStringList problems = start.problems;
    if (problems.removeDuplicates() != 0)
        std::abort();
    return 0;
}
