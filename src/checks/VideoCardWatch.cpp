#include "checks/VideoCardWatch.h"

#include "core/Language.h"

#include <algorithm>

VideoCardWatch::VideoCardWatch(MonitorState& state, RunLog& log,
                               platform::VideoControllers& controllers, Switch checked)
    : ::Check([&log](const event::Event& event) { log.Write(event); }), state_(state), log_(log),
      controllers_(controllers), checked_(std::move(checked)) {}

void VideoCardWatch::RunScheduled() {
    Check(checked_ && checked_());
    if (state_.State == StateCardLost)
        AskRestart({event::ResetAsk::Check, QStringLiteral("card-lost"),
                    Tr(state_, "显卡丢失, 剩余 %1 块", "a video card was lost, %1 left")
                        .arg(state_.CardCount)});
}

void VideoCardWatch::RunNow(std::function<void()> done) {
    Check(checked_ && checked_());
    if (done)
        done();
}

std::optional<std::uint8_t> VideoCardWatch::GetGraphicsCardNum(QString* error) {
    const std::optional<int> count = controllers_.Count(error);
    if (!count)
        return std::nullopt;
    return static_cast<std::uint8_t>(std::min(*count, 255));
}

void VideoCardWatch::Check(bool checked) {
    if (!checked)
        return;
    QString error;
    const std::optional<std::uint8_t> count = GetGraphicsCardNum(&error);
    if (!count) {
        if (queryProblem_.First())
            Say(event::Note{event::LineId::CardsUncounted, {error}});
        return;
    }
    queryProblem_.Forget(); // a later breakdown is said again
    const bool lost = *count < state_.CardCount;
    if (lost) {
        state_.State = StateCardLost;
        Report(false, false,
               Tr(state_, "显卡异常,系统即将重启！", "VideoCard Error, Restart later!"),
               event::Severity::Warning);
    }
    state_.CardCount = *count;
}

void VideoCardWatch::GetGraphicsCardList() {
    LogBox& box = log_.box();
    box.setText(QString());
    QString error;
    const std::optional<QStringList> names = controllers_.List(&error);
    if (!names) {
        Say(event::Note{event::LineId::CardsUnlisted, {error}});
        return;
    }
    QString text;
    for (qsizetype i = 0; i < names->size(); ++i)
        text += QString::number(i + 1) + QLatin1Char('.') + names->at(i) + QStringLiteral("\r\n");
    box.append(text);
    box.moveCaretToEnd();
}
