#pragma once

#include "platform/InstanceLock.h"

namespace platform {

// flock(2) on a file kept open for the life of the object, the holder's process id written in
// it for the one refused. Closed on exec: a started program never inherits the lock.
class FlockInstanceLock final : public InstanceLock {
public:
    FlockInstanceLock() = default;
    ~FlockInstanceLock() override;
    FlockInstanceLock(const FlockInstanceLock&) = delete;
    FlockInstanceLock& operator=(const FlockInstanceLock&) = delete;

    Result take(const QString& lockFile) override;

private:
    int fd_ = -1;
};

} // namespace platform
