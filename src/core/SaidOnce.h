#pragma once

#include <QSet>
#include <QString>

#include <functional>

// Problems the link search has already passed on. The search comes back to the same devices
// every pass; one message per device and kind is enough.
class SaidOnce {
public:
    // Hands `message` to `say` the first time `key` comes up; later calls with it do nothing.
    void Say(const QString& key, const std::function<void(const QString&)>& say,
             const QString& message) {
        if (said_.contains(key))
            return;
        said_.insert(key);
        if (say)
            say(message);
    }

private:
    QSet<QString> said_;
};
