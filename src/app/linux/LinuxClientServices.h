#pragma once

#include "app/ClientServices.h"
#include "app/Environment.h"

// The machine's own services under the roots the environment names (else /sys and /dev), on the
// display of $DISPLAY.
ClientServices LinuxClientServices(const Environment& env);
