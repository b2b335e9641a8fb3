#pragma once

namespace platform {

// Asks the kernel to write out every file system before a hard reset drops what it holds.
class FileSystemSync {
public:
    virtual ~FileSystemSync() = default;

    // Waits a bounded time for the write-out. False when it had not finished by then: a hung disk
    // must not stop the reset, so the caller goes on either way.
    virtual bool SyncAll() = 0;
};

} // namespace platform
