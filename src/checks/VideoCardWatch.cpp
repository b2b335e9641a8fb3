/*
 * Counts the video controllers on each tick and compares the count with CardCount in MonitorState.
 * A fall sets StateCardLost, reports it, and logs one line per vanished address with the name
 * learned for it. RunScheduled then asks for the restart while State stays lost. present_ holds
 * the last list, names_ maps address to name, and lost_ collects every lost address in order. A
 * query that fails is said once and changes no count.
 */
#include "checks/VideoCardWatch.h"

#include "core/Language.h"

#include <algorithm>

VideoCardWatch::VideoCardWatch(MonitorState& state, RunLog& log,
                               platform::VideoControllers& controllers, Switch checked,
                               OffBusIsLost offBusIsLost)
    : ::Check([&log](const event::Event& event) { log.Write(event); }), state_(state), log_(log),
      controllers_(controllers), checked_(std::move(checked)),
      offBusIsLost_(std::move(offBusIsLost)) {}

void VideoCardWatch::RunScheduled() {
    // A missing switch reads as off: nothing is counted.
    Check(checked_ && checked_());
    // Tested after every tick, not just the one that found the loss; nothing here sets State back,
    // so the ask repeats each second.
    if (state_.State == StateCardLost) {
        event::ResetReason reason{
            event::ResetAsk::Check, QStringLiteral("card-lost"),
            Tr(state_, "显卡丢失, 剩余 %1 块", "a video card was lost, %1 left")
                .arg(state_.CardCount)};
        // Carries every address lost since the watch began, not only this tick's.
        reason.cards = lost_;
        AskRestart(reason);
    }
}

void VideoCardWatch::RunNow(std::function<void()> done) {
    Check(checked_ && checked_());
    if (done)
        done();
}

std::optional<std::uint8_t> VideoCardWatch::GetGraphicsCardNum(QString* error) {
    // Without an OffBusIsLost function, a card that fell off the bus counts as lost.
    const std::optional<QStringList> present =
        controllers_.Present(!offBusIsLost_ || offBusIsLost_(), error);
    if (!present)
        return std::nullopt;
    // Clamped so that 300 controllers give 255 rather than wrapping to 44 in a uint8_t.
    return static_cast<std::uint8_t>(std::min<qsizetype>(present->size(), 255));
}

void VideoCardWatch::LearnNames(const QStringList& present) {
    // Skips the listing when every address already has an entry, even an empty one added below, so
    // known cards cost no scan.
    if (std::all_of(present.begin(), present.end(),
                    [this](const QString& address) { return names_.contains(address); }))
        return;
    QString error;
    const std::optional<std::vector<platform::VideoCard>> cards = controllers_.List(&error);
    if (!cards)
        Say(event::Note{event::LineId::CardsUnlisted, {error}});
    else
        for (const platform::VideoCard& card : *cards)
            names_[card.address] = card.name;
    // Asked once per new card: a lost one is then named by its address alone.
    for (const QString& address : present)
        names_.try_emplace(address);
}

void VideoCardWatch::Check(bool checked) {
    if (!checked)
        return;
    QString error;
    const std::optional<QStringList> present =
        controllers_.Present(!offBusIsLost_ || offBusIsLost_(), &error);
    if (!present) {
        // First() is true once until Forget, so a query failing every second is logged once;
        // present_ and CardCount stay as they were.
        if (queryProblem_.First())
            Say(event::Note{event::LineId::CardsUncounted, {error}});
        return;
    }
    queryProblem_.Forget(); // a later breakdown is said again
    const auto count = static_cast<std::uint8_t>(std::min<qsizetype>(present->size(), 255));
    // For example, with CardCount 6 and 5 found, the count is a loss; an equal or higher count
    // only updates CardCount.
    const bool lost = count < state_.CardCount;
    if (lost) {
        state_.State = StateCardLost;
        Report(false, false,
               Tr(state_, "显卡异常,系统即将重启！", "VideoCard Error, Restart later!"),
               event::Severity::Warning);
        // An address in the last list but not in this one is lost; names_[address] gives an empty
        // name for one never named.
        for (const QString& address : present_) {
            if (present->contains(address))
                continue;
            Say(event::Note{event::LineId::CardLost, {address, names_[address]}});
            if (!lost_.contains(address))
                lost_.append(address);
        }
    }
    // Names are learned only when the list changes, so a steady set of cards causes no scan.
    if (*present != present_)
        LearnNames(*present);
    present_ = *present;
    // CardCount follows the count down too, so a later loss is measured against the fewer cards
    // left.
    state_.CardCount = count;
}

void VideoCardWatch::GetGraphicsCardList() {
    LogBox& box = log_.box();
    // Cleared first, so a failed listing leaves the box empty and only the note is said.
    box.setText(QString());
    QString error;
    const std::optional<std::vector<platform::VideoCard>> cards = controllers_.List(&error);
    if (!cards) {
        Say(event::Note{event::LineId::CardsUnlisted, {error}});
        return;
    }
    QString text;
    // Numbered from 1: two cards give "1.<name> <address>\r\n2.<name> <address>\r\n".
    for (std::size_t i = 0; i < cards->size(); ++i)
        text += QString::number(i + 1) + QLatin1Char('.') + cards->at(i).name + QLatin1Char(' ') +
                cards->at(i).address + QStringLiteral("\r\n");
    box.append(text);
    box.moveCaretToEnd();
}
