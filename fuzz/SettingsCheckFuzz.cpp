// libFuzzer target: arbitrary bytes as a file handed to --check-config under a name of its own,
// told config.inf or brindlecove.ini by its keys, and each line's value judged as a host name.
#include "config/HostNameCheck.h"
#include "config/SettingsFileCheck.h"
#include "config/SettingsRegistry.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const SettingsFileKind kind = KindOfSettingsFile(QStringLiteral("/tmp/.ansible_tmp"), bytes,
                                                     RowsOf(SettingFile::BrindlecoveIni));
    // A file that says "config.inf" or "brindlecove.ini" by its name is that file, whatever it
    // holds.
    if (KindOfSettingsFile(QStringLiteral("/etc/brindlecove/config.inf"), bytes,
                           RowsOf(SettingFile::BrindlecoveIni)) != SettingsFileKind::ConfigInf ||
        KindOfSettingsFile(QStringLiteral("/etc/brindlecove/brindlecove.ini"), bytes,
                           RowsOf(SettingFile::BrindlecoveIni)) != SettingsFileKind::BrindlecoveIni)
        std::abort();
    if (bytes.trimmed().isEmpty() && kind != SettingsFileKind::Unknown)
        std::abort();
    // A fix comes only with a problem, and is a host name itself.
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
        QString fix;
        const QString problem = HostNameProblem(line, &fix);
        QString again;
        if ((problem.isEmpty() && !fix.isEmpty()) ||
            (!fix.isEmpty() && !HostNameProblem(fix, &again).isEmpty()))
            std::abort();
    }
    return 0;
}
