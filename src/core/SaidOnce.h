#pragma once

#include <QSet>
#include <QString>

#include <functional>

// Problems already passed on to the user. The parts come back to the same problem every tick or
// every pass; one message per problem is enough, until it clears.
class SaidOnce {
public:
    // True the first time `key` comes up, false after it: the caller says it then.
    bool First(const QString& key = QString()) {
        if (said_.contains(key))
            return false;
        said_.insert(key);
        return true;
    }
    // Hands `message` to `say` the first time `key` comes up; later calls with it do nothing.
    void Say(const QString& key, const std::function<void(const QString&)>& say,
             const QString& message) {
        if (First(key) && say)
            say(message);
    }
    // The problem has cleared: the next time `key` comes up it is said again.
    void Forget(const QString& key = QString()) { said_.remove(key); }

private:
    QSet<QString> said_;
};
