#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM and SIGINT into a call on the event loop, so a stopped program still runs its
// shutdown. One instance per process. False (with a reason) when the handlers could not be set.
class TerminationSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignal() override;

    bool installed() const { return installed_; }
    const QString& error() const { return error_; }

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
    QString error_;
};

} // namespace platform
