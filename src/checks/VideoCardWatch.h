#pragma once

#include "checks/Check.h"
#include "core/MonitorState.h"
#include "core/RunLog.h"
#include "core/SaidOnce.h"
#include "platform/VideoControllers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// The video card watch: a fall in the number of video controllers marks the PC as failed.
// It remembers the controllers by PCI address, so the fall's line is followed by one line per
// lost card with its address and name; a card that fell off the bus (still listed, its
// configuration space all ones) is lost as if gone while CardOffBusIsLost says so.
//
// A query that cannot be made at all is not a count of zero: it is logged once and CardCount is
// kept, so a broken query never restarts the PC. Once lost, a card stays lost: every tick asks
// for the restart again while State says so.
class VideoCardWatch final : public Check {
public:
    // Check_video_card: whether the watch is switched on.
    using Switch = std::function<bool()>;
    // CardOffBusIsLost; none: true.
    using OffBusIsLost = std::function<bool()>;

    // Every second.
    static constexpr CheckSchedule kSchedule{1, 0};

    VideoCardWatch(MonitorState& state, RunLog& log, platform::VideoControllers& controllers,
                   Switch checked = {}, OffBusIsLost offBusIsLost = {});

    // The number of video controllers (at most 255); nothing when the query failed.
    std::optional<std::uint8_t> GetGraphicsCardNum(QString* error = nullptr);
    // The first step of RefreshStatus; `checked` is Check_video_card.
    void Check(bool checked);
    // Replaces the log box with "1.address name\r\n2.address name\r\n...".
    void GetGraphicsCardList();

    QString id() const override { return QStringLiteral("video"); }
    QStringList settings() const override { return {QStringLiteral("Check_video_card")}; }
    CheckSchedule schedule() const override { return kSchedule; }
    void RunScheduled() override;
    // A count now; the restart follows on the next tick, as for any loss.
    void RunNow(std::function<void()> done = {}) override;

    // The addresses of the cards lost since the watch began, in the order they went.
    const QStringList& lost() const { return lost_; }

private:
    // Names for addresses not named yet: one libpci scan when new cards show.
    void LearnNames(const QStringList& present);

    MonitorState& state_;
    RunLog& log_;
    platform::VideoControllers& controllers_;
    Switch checked_;
    OffBusIsLost offBusIsLost_;
    SaidOnce queryProblem_;
    QStringList present_;              // as the last count found them
    std::map<QString, QString> names_; // by address; kept after a card is gone
    QStringList lost_;
};
