#pragma once

namespace platform {

// The effective user is root (geteuid() == 0).
bool RunningAsRoot();

} // namespace platform
