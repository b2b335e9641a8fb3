#pragma once

#include "core/Events.h"

#include <QString>

// The on-screen log box as the run log sees it. The window binds a QPlainTextEdit to it; tests
// and headless runs use MemoryLogBox.
class LogBox {
public:
    virtual ~LogBox() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual void append(const QString& text) = 0;
    virtual void moveCaretToEnd() = 0;
    // One finished line and how much it matters: the service's journal keeps the severity.
    virtual void appendLine(const QString& line, event::Severity severity) {
        (void)severity;
        append(line + QStringLiteral("\r\n"));
    }
};

class MemoryLogBox final : public LogBox {
public:
    QString text() const override { return text_; }
    void setText(const QString& text) override { text_ = text; }
    void append(const QString& text) override { text_ += text; }
    void moveCaretToEnd() override {}

private:
    QString text_;
};
