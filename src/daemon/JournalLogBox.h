#pragma once

#include "core/LogBox.h"

#include <QByteArray>

#include <functional>

// The service's log box: it keeps the text as the window's box would (the run log clears it when
// it grows), and hands every finished line to standard error in journal form, at the priority of
// its event's severity (text without an event, such as the video card list, as information).
class JournalLogBox final : public LogBox {
public:
    using Output = std::function<void(const QByteArray& bytes)>;

    explicit JournalLogBox(Output output) : output_(std::move(output)) {}

    QString text() const override { return text_; }
    // A replaced text (the video card list) is written out too.
    void setText(const QString& text) override;
    void append(const QString& text) override;
    void moveCaretToEnd() override {}
    void appendLine(const QString& line, event::Severity severity) override;

private:
    void emitLines(const QString& text);

    QString text_;
    QString pending_; // a line still waiting for its CR LF
    Output output_;
};
