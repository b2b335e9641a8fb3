#pragma once

#include "platform/ReloadSignal.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform {

// SIGHUP turned into a call on the event loop through a self-pipe. One instance per process.
class HangupSignal final : public QObject, public ReloadSignal {
    Q_OBJECT

public:
    explicit HangupSignal(QObject* parent = nullptr);
    ~HangupSignal() override;

    void setHandler(std::function<void()> onReload) override { onReload_ = std::move(onReload); }
    QString error() const override { return error_; }

private:
    std::function<void()> onReload_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QString error_;
};

} // namespace platform
