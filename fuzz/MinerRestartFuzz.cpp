// libFuzzer target: arbitrary bytes as MinerRestartUnit and MinerRestartCommand, as brindlecove.ini
// or the command line give them.
#include "config/MinerRestartValues.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A unit taken is a plain name: no path, no blank, no option, its own suffix.
    if (IsPlainServiceName(text) &&
        (!text.endsWith(QStringLiteral(".service")) || text.contains(u'/') || text.contains(u' ') ||
         text.startsWith(u'-') || text.size() > 255 || text == QStringLiteral(".service")))
        std::abort();
    // A command taken has words; one without quotes is taken exactly when it has a word.
    const std::optional<QStringList> words = SplitMinerCommand(text);
    if (words && words->isEmpty())
        std::abort();
    if (!text.contains(u'"') && words.has_value() == text.simplified().isEmpty())
        std::abort();
    return 0;
}
