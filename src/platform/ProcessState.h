#pragma once

#include <QString>

#include <cstdint>

namespace platform {

enum class ProcessRun {
    Running, // running or sleeping: it can answer
    Stopped, // stopped or traced ('T', 't')
    Gone,    // no such process, or a zombie
};

// The run state of a process from <procRoot>/<pid>/stat.
ProcessRun ReadProcessRun(const QString& procRoot, std::int64_t pid);
// The same from the bytes of such a file.
ProcessRun ParseProcessRun(const QByteArray& stat);

// Ends the process at once: no destructors, no shutdown, no buffered output.
[[noreturn]] void EndProcessNow(int code);

} // namespace platform
