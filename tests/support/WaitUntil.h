#pragma once

#include <chrono>
#include <functional>

// Runs the event loop until `done` holds or the time is up; the result of `done` at the end.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs the event loop for the whole time, to let anything still on its way arrive.
void Settle(std::chrono::milliseconds time);
