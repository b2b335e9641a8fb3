#pragma once

#include "checks/Check.h"

#include <memory>
#include <vector>

// The checks the program runs, in the order the tick runs them when several are due at once.
// Each one listed reports and asks for restarts through the list's sinks.
class CheckList {
public:
    explicit CheckList(Check::Sinks sinks) : sinks_(std::move(sinks)) {}

    template <class Listed> Listed* Add(std::unique_ptr<Listed> check) {
        Listed* listed = check.get();
        add(std::move(check));
        return listed;
    }
    // Where the listed checks report and ask for restarts.
    const Check::Sinks& sinks() const { return sinks_; }
    // The listed checks as the tick reads them; it grows as checks are added.
    const std::vector<ScheduledCheck*>& scheduled() const { return scheduled_; }

private:
    void add(std::unique_ptr<Check> check);

    Check::Sinks sinks_;
    std::vector<std::unique_ptr<Check>> checks_;
    std::vector<ScheduledCheck*> scheduled_;
};
