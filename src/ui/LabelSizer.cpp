#include "ui/LabelSizer.h"

#include <QLabel>
#include <QTextDocument>

namespace {

// The box QLabel measures its plain text in: no centring, tabs expanded, no wrap. Left aligned,
// the width given does not change the box.
QSize TextBox(const QLabel& label, const QString& text) {
    const int flags =
        (label.alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextExpandTabs;
    return label.fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), flags, text).size();
}

// Where the box alone does not give the size: rich text, wrapping, alignments whose rounding
// depends on the width, a minimum size.
bool PlainLeftLabel(const QLabel& label, const QString& text) {
    return label.textFormat() != Qt::RichText && label.textFormat() != Qt::MarkdownText &&
           !(label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text)) &&
           !label.wordWrap() && (label.alignment() & Qt::AlignLeft) &&
           label.minimumSize().isNull() && label.buddy() == nullptr;
}

} // namespace

void LabelSizer::SetText(QLabel& label, const QString& text) {
    if (label.text() == text)
        return;
    label.setText(text);
    if (!PlainLeftLabel(label, text)) {
        around_.reset();
        label.adjustSize();
        return;
    }
    const QSize box = TextBox(label, text);
    if (around_ && label.font() == learntFont_) {
        label.resize(box + *around_);
        return;
    }
    label.adjustSize();
    around_ = label.size() - box;
    learntFont_ = label.font();
}
