/*
 * Owns each check, connects it to the sinks, and lists it for the tick.
 */
#include "checks/CheckList.h"

void CheckList::add(std::unique_ptr<Check> check) {
    check->Connect(sinks_);
    scheduled_.push_back(check.get());
    checks_.push_back(std::move(check));
}
