#pragma once

#include <QString>

#include <cstdint>

namespace platform {

// One running client per program folder: a lock the running one holds for its whole life and the
// kernel drops when it ends, however it ends, so a killed client never blocks the next one.
class InstanceLock {
public:
    struct Result {
        enum class Outcome {
            Taken,  // this process holds it until it ends
            Held,   // another process holds it
            Failed, // the lock file cannot be made or locked
        };
        Outcome outcome = Outcome::Failed;
        std::int64_t holder = 0; // the holder's process id, 0 when it cannot be read
        QString error;           // for Failed, in the system's words
    };

    virtual ~InstanceLock() = default;
    virtual Result take(const QString& lockFile) = 0;
};

} // namespace platform
