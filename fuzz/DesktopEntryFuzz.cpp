// libFuzzer target: arbitrary bytes as an autostart entry found in place, given the new path.
#include "config/DesktopEntry.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray existing(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString program = QStringLiteral("/opt/rig \"tools\"/$x/brindlecove");
    const QByteArray entry =
        desktop_entry::WithExec(existing, QStringLiteral("brindlecove"), program);

    // The group is there, its one Exec key starts the program, and a second start keeps it.
    const QString execLine = QStringLiteral("Exec=") + desktop_entry::ExecArgument(program);
    const QStringList lines = QString::fromUtf8(entry).split(QLatin1Char('\n'));
    qsizetype group = 0;
    while (group < lines.size() && lines[group].trimmed() != QLatin1String("[Desktop Entry]"))
        ++group;
    if (group == lines.size())
        std::abort();
    int execs = 0;
    for (qsizetype i = group + 1; i < lines.size() && !lines[i].trimmed().startsWith(u'['); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq >= 0 && lines[i].left(eq).trimmed() == QLatin1String("Exec")) {
            if (lines[i] != execLine)
                std::abort();
            ++execs;
        }
    }
    if (execs != 1)
        std::abort();
    if (desktop_entry::WithExec(entry, QStringLiteral("brindlecove"), program) != entry)
        std::abort();
    return 0;
}
