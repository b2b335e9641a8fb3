#include "checks/VideoCardWatch.h"

#include "core/Language.h"

#include <algorithm>

VideoCardWatch::VideoCardWatch(MonitorState& state, RunLog& log,
                               platform::VideoControllers& controllers)
    : state_(state), log_(log), controllers_(controllers) {}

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
        if (queryProblem_.First()) {
            log_.WriteLog(Tr(state_, "无法查询显卡,保留上次的显卡数量: ",
                             "Cannot query the video cards, the last count is kept: ") +
                          error);
        }
        return;
    }
    queryProblem_.Forget(); // a later breakdown is said again
    if (*count < state_.CardCount) {
        state_.State = StateCardLost;
        log_.WriteLog(Tr(state_, "显卡异常,系统即将重启！", "VideoCard Error, Restart later!"));
    }
    state_.CardCount = *count;
}

void VideoCardWatch::GetGraphicsCardList() {
    LogBox& box = log_.box();
    box.setText(QString());
    QString error;
    const std::optional<QStringList> names = controllers_.List(&error);
    if (!names) {
        log_.WriteLog(Tr(state_, "无法查询显卡: ", "Cannot query the video cards: ") + error);
        return;
    }
    QString text;
    for (qsizetype i = 0; i < names->size(); ++i)
        text += QString::number(i + 1) + QLatin1Char('.') + names->at(i) + QStringLiteral("\r\n");
    box.append(text);
    box.moveCaretToEnd();
}
