#pragma once

#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "core/SaidOnce.h"
#include "platform/VideoControllers.h"

#include <cstdint>
#include <optional>

// The video card watch: a fall in the number of video controllers marks the PC as failed.
//
// A query that cannot be made at all is not a count of zero: it is logged once and CardCount is
// kept, so a broken query never restarts the PC.
class VideoCardWatch {
public:
    VideoCardWatch(MonitorState& state, RunLog& log, platform::VideoControllers& controllers);

    // The number of video controllers (at most 255); nothing when the query failed.
    std::optional<std::uint8_t> GetGraphicsCardNum(QString* error = nullptr);
    // The first step of RefreshStatus; `checked` is Check_video_card.
    void Check(bool checked);
    // Replaces the log box with "1.name\r\n2.name\r\n...".
    void GetGraphicsCardList();

private:
    MonitorState& state_;
    RunLog& log_;
    platform::VideoControllers& controllers_;
    SaidOnce queryProblem_;
};
