#pragma once

#include "app/ClientView.h"
#include "daemon/JournalLogBox.h"

#include <functional>

// The service's face: no window; the log goes to standard error and the status line to the
// service manager.
class ServiceView final : public ClientView {
public:
    using StatusSink = std::function<void(const QString& text)>;

    ServiceView(JournalLogBox::Output output, StatusSink status)
        : output_(output), logBox_(std::move(output)), status_(std::move(status)) {}

    LogBox& logBox() override { return logBox_; }
    void moveToTopLeft() override {}
    void setWindowCaption(const QString&) override {}
    void minimize() override {}
    // The link search repeats its text every tick; the manager hears only changes.
    void setStatusText(const QString& text) override;
    void setLastBootText(const QString&) override {}
    void setTotalRunTimeText(const QString&) override {}
    bool showsTimeLabels() const override { return false; }
    void setLanguageText(const LanguageRow&, const QString&) override {}
    // What the window shows in a message box is a line on standard error.
    void showMessage(const QString& title, const QString& text) override;

private:
    JournalLogBox::Output output_;
    JournalLogBox logBox_;
    StatusSink status_;
    QString lastStatus_;
    bool statusSent_ = false;
};
