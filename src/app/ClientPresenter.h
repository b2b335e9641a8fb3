#pragma once

#include "app/ClientView.h"
#include "core/Events.h"
#include "core/LogBox.h"
#include "core/MonitorState.h"

#include <QString>

#include <cstdint>
#include <optional>

// A face that shows nothing: the client's before one registers, and where there is none. What it
// is told for the user goes to a log box in memory.
class NullClientView final : public ClientView {
public:
    LogBox& logBox() override { return box_; }
    void moveToTopLeft() override {}
    void setWindowCaption(const QString&) override {}
    void minimize() override {}
    void setStatusText(const QString&) override {}
    void setLastBootText(const QString&) override {}
    void setTotalRunTimeText(const QString&) override {}
    bool showsTimeLabels() const override { return false; }
    void setLanguageText(const LanguageRow&, const QString&) override {}
    // Nobody to click OK: the text joins the log box.
    void showMessage(const QString&, const QString& text) override {
        box_.appendLine(text, event::Severity::Info);
        box_.moveCaretToEnd();
    }

private:
    MemoryLogBox box_;
};

// What the client shows on its face: the status line, the two time labels, the captions of the
// language table, the boxes for the user. Sets on the view only what changed since it last set it.
class ClientPresenter {
public:
    explicit ClientPresenter(const MonitorState& state) : state_(state) {}

    // The face registers itself; what it shows starts from nothing.
    void setView(ClientView& view);
    ClientView& view() const { return *view_; }
    // The log box of the view, whichever it is at the time.
    LogBox& logBox() { return logBox_; }

    // A line in the log box, the caret after it.
    void tellUser(const QString& message, event::Severity severity = event::Severity::Error);
    // A box that waits for nobody.
    void showMessage(const QString& title, const QString& text);
    // The status line Label2, red for a restart held back.
    void showStatus(const QString& text, bool alarm);
    // The rows only start-up sets; autoRuns: the autostart entry will start the program.
    void showStartUpTexts(bool autoRuns);
    // Every second: the run-time labels when their text changes (while they are seen, and once
    // for a new view), the refreshed rows of the language table when the language does.
    void refresh();

private:
    // Forwards to the log box of the view of the moment: the run log holds on to this one.
    class ViewLogBox final : public LogBox {
    public:
        explicit ViewLogBox(ClientPresenter& presenter) : presenter_(presenter) {}
        QString text() const override { return box().text(); }
        void setText(const QString& text) override { box().setText(text); }
        void append(const QString& text) override { box().append(text); }
        void moveCaretToEnd() override { box().moveCaretToEnd(); }
        void appendLine(const QString& line, event::Severity severity) override {
            box().appendLine(line, severity);
        }

    private:
        LogBox& box() const { return presenter_.view_->logBox(); }
        ClientPresenter& presenter_;
    };

    void applyLanguageTable(bool startUpOnlyRows);

    const MonitorState& state_;
    NullClientView nullView_;
    ClientView* view_ = &nullView_;
    ViewLogBox logBox_{*this};
    bool autoRuns_ = false;
    // What the refresh last gave the view: it sets only what changed since.
    std::optional<std::uint8_t> refreshedLanguage_;
    QString shownLastBoot_;
    QString shownRunTime_;
    bool drawnTimeLabels_ = false;
};
