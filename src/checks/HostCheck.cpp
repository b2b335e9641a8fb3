/*
 * Resolves HttpName within a time limit and applies the outcome to the shared state, reports and
 * restart requests. ResolveHost races the resolver's callback against a single-shot timer; a
 * shared Lookup record whose over flag lets only the first of the two call done. CheckLink passes
 * the result to the counting and reporting.
 */
#include "checks/HostCheck.h"

#include "checks/CheckOutcome.h"
#include "core/Language.h"

#include <QTimer>

HostCheck::HostCheck(MonitorState& state, RunLog& log, platform::HostResolver& resolver,
                     std::chrono::milliseconds lookupLimit)
    : Check([&log](const event::Event& event) { log.Write(event); }), state_(state),
      resolver_(resolver), lookupLimit_(lookupLimit) {}

void HostCheck::ResolveHost(std::function<void(int resolved)> done) {
    struct Lookup {
        bool over = false;
        int id = -1;
        std::function<void(int)> done;
    };
    auto lookup = std::make_shared<Lookup>();
    lookup->done = std::move(done);
    // Expires when the check is destroyed, so a late resolver callback does nothing.
    std::weak_ptr<int> alive = alive_;

    lookup->id = resolver_.Lookup(state_.HttpName, [lookup, alive](bool resolved) {
        if (lookup->over || alive.expired())
            return;
        lookup->over = true;
        lookup->done(resolved ? -1 : 0);
    });
    // The resolver may answer before Lookup returns; then no timer is started.
    if (lookup->over)
        return;
    // timers_ is the timer's context, so a pending timeout dies with the check. On timeout the
    // lookup is abandoned and counts as not resolved.
    QTimer::singleShot(lookupLimit_, Qt::PreciseTimer, &timers_, [this, lookup] {
        if (lookup->over)
            return;
        lookup->over = true;
        resolver_.Abandon(lookup->id);
        lookup->done(0);
    });
}

void HostCheck::CheckLink(std::uint8_t logFlag, std::function<void()> done) {
    if (state_.HttpName.isEmpty()) {
        if (done)
            done();
        return;
    }
    const QString httpName = state_.HttpName;
    ResolveHost([this, httpName, logFlag, done](int resolved) {
        // The Test button shows what the resolver says and nothing more: two presses on a name
        // that does not resolve must not reset the PC, nor a pass hide a scheduled failure.
        const bool byButton = logFlag == 1;
        if (resolved == -1) {
            const QString message =
                state_.Language == 1 ? QStringLiteral("链接:") + httpName + QStringLiteral("正常!")
                                     : httpName + QStringLiteral(":Link normal!");
            // Only scheduled runs change the state and the count.
            if (!byButton) {
                if (state_.State == StateHostLost)
                    state_.State = StateNormal;
                state_.LinkFailCount = 0;
            }
            // Only the Test button's pass is said.
            Report(true, byButton, message, event::Severity::Info, byButton);
        } else {
            // Capped at 255. From the second failure on, every scheduled failure in a row asks
            // again.
            if (!byButton && state_.LinkFailCount < 255)
                ++state_.LinkFailCount;
            const QString message =
                state_.Language == 1
                    ? QStringLiteral("链接:") + httpName + QStringLiteral("无法访问!系统将稍后重启")
                    : QStringLiteral("Cannot link:") + httpName +
                          QStringLiteral("!System restart later!");
            Report(false, byButton, message, event::Severity::Warning);
            if (!byButton && state_.LinkFailCount >= 2) {
                EnterFailedState(state_, StateHostLost);
                AskRestart({event::ResetAsk::Check, QStringLiteral("host-unreachable"),
                            Tr(state_, "无法访问: ", "cannot reach ") + httpName});
            }
        }
        if (done)
            done();
    });
}
