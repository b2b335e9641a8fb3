#pragma once

#include "app/ClientApp.h"

#include <chrono>

// The files as the program leaves them: waits until its writes' thread has done what was asked
// of it so far (the run log, the reset history, Save). False when it is still busy after 10 s.
inline bool WritesDone(ClientApp& app) {
    return app.io().Drain(std::chrono::steady_clock::now() + std::chrono::seconds(10));
}
