#pragma once

#include <chrono>

namespace platform {

// Asks the kernel to write out every file system before a hard reset drops what it holds.
class FileSystemSync {
public:
    virtual ~FileSystemSync() = default;

    // Waits for the write-out no longer than `limit` (and the implementation's own bound). False
    // when it had not finished by then: a hung disk must not stop the reset, so the caller goes
    // on either way.
    virtual bool SyncAll(std::chrono::milliseconds limit) = 0;
};

} // namespace platform
