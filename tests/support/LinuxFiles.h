#pragma once

#include "platform/linux/LinuxFileSync.h"

#include <memory>

// The machine's own files, for the tests that write real ones.
inline std::shared_ptr<const platform::FileSync> SharedLinuxFiles() {
    static const auto files = std::make_shared<const platform::LinuxFileSync>();
    return files;
}

inline const platform::FileSync& LinuxFiles() {
    return *SharedLinuxFiles();
}
