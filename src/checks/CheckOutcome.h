#pragma once

#include "core/MonitorState.h"

// A failed check's state. A lost video card outranks every other outcome: the tick repeats its
// reset each second only while State says so, so no later failure may overwrite it.
inline void EnterFailedState(MonitorState& state, StateCode failed) {
    if (state.State != StateCardLost)
        state.State = failed;
}
