#include "ui/TextLogBox.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace {

QString ToWidgetText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

QString TextLogBox::text() const {
    return edit_.toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

void TextLogBox::setText(const QString& text) {
    edit_.setPlainText(ToWidgetText(text));
}

void TextLogBox::append(const QString& text) {
    QTextCursor cursor(edit_.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToWidgetText(text));
}

void TextLogBox::moveCaretToEnd() {
    QTextCursor cursor = edit_.textCursor();
    cursor.movePosition(QTextCursor::End);
    edit_.setTextCursor(cursor);
    edit_.ensureCursorVisible();
}
