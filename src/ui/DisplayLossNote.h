#pragma once

#include <functional>

// When the X server goes away, Qt ends the program with exit() from inside the event loop. While
// one of these lives, such an end first calls `say` (the run log's line); a normal end does not.
class DisplayLossNote {
public:
    explicit DisplayLossNote(std::function<void()> say);
    ~DisplayLossNote();
    DisplayLossNote(const DisplayLossNote&) = delete;
    DisplayLossNote& operator=(const DisplayLossNote&) = delete;
};
