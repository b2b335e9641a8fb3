#include "daemon/ServiceView.h"

#include "daemon/JournalLine.h"

void ServiceView::setStatusText(const QString& text) {
    if (statusSent_ && text == lastStatus_)
        return;
    statusSent_ = true;
    lastStatus_ = text;
    status_(text);
}

void ServiceView::showMessage(const QString& title, const QString& text) {
    output_(JournalLine::Format(title + QStringLiteral(": ") + text, JournalLine::kError));
}
