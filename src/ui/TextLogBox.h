#pragma once

#include "core/LogBox.h"

class QPlainTextEdit;

// The log box widget as the run log sees it. The widget keeps lines with "\n"; the run log counts
// them as CR LF, two characters each, as the text it wrote.
class TextLogBox final : public LogBox {
public:
    explicit TextLogBox(QPlainTextEdit& edit) : edit_(edit) {}

    QString text() const override;
    void setText(const QString& text) override;
    void append(const QString& text) override;
    void moveCaretToEnd() override;

private:
    QPlainTextEdit& edit_;
};
