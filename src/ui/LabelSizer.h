#pragma once

#include <QFont>
#include <QSize>

#include <optional>

class QLabel;
class QString;

// Sets a label's text and sizes the label to it as adjustSize() would, for a label whose text
// changes every second. Asked for its size, a label lays its text out three times; what it adds
// around the box of its text stays the same while its font does, so that is learnt from one
// adjustSize() and the text's box is measured once.
class LabelSizer {
public:
    void SetText(QLabel& label, const QString& text);

private:
    QFont learntFont_;
    std::optional<QSize> around_;
};
