#include "platform/linux/Privileges.h"

#include <unistd.h>

namespace platform {

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

} // namespace platform
