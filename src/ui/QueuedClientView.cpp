#include "ui/QueuedClientView.h"

#include <QEvent>
#include <QMetaObject>
#include <QThread>

QueuedClientView::QueuedClientView(QWidget& widget, ClientView& window)
    : widget_(widget), window_(window), nativeWindowId_(window.nativeWindowId()) {
    Q_ASSERT(QThread::currentThread() == widget.thread());
    logBox_.setText(window.logBox().text());
    noteSeen();
    widget.installEventFilter(&seenWatch_);
}

void QueuedClientView::noteSeen() {
    seen_.store(widget_.isVisible() && !widget_.isMinimized(), std::memory_order_relaxed);
}

bool QueuedClientView::SeenWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        view_.noteSeen();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

template <typename Call> void QueuedClientView::post(Call call) {
    QMetaObject::invokeMethod(&receiver_, std::move(call), Qt::QueuedConnection);
}

void QueuedClientView::moveToTopLeft() {
    post([&window = window_] { window.moveToTopLeft(); });
}

void QueuedClientView::setWindowCaption(const QString& caption) {
    post([&window = window_, caption] { window.setWindowCaption(caption); });
}

void QueuedClientView::minimize() {
    post([&window = window_] { window.minimize(); });
}

void QueuedClientView::setStatusText(const QString& text) {
    post([&window = window_, text] { window.setStatusText(text); });
}

void QueuedClientView::setLastBootText(const QString& text) {
    post([&window = window_, text] { window.setLastBootText(text); });
}

void QueuedClientView::setTotalRunTimeText(const QString& text) {
    post([&window = window_, text] { window.setTotalRunTimeText(text); });
}

void QueuedClientView::setLanguageText(const LanguageRow& row, const QString& text) {
    post([&window = window_, row, text] { window.setLanguageText(row, text); });
}

void QueuedClientView::showMessage(const QString& title, const QString& text) {
    post([&window = window_, title, text] { window.showMessage(title, text); });
}

void QueuedClientView::MirroredLogBox::setText(const QString& text) {
    text_ = text;
    view_.post([&window = view_.window_, text] { window.logBox().setText(text); });
}

void QueuedClientView::MirroredLogBox::append(const QString& text) {
    text_ += text;
    view_.post([&window = view_.window_, text] { window.logBox().append(text); });
}

void QueuedClientView::MirroredLogBox::moveCaretToEnd() {
    view_.post([&window = view_.window_] { window.logBox().moveCaretToEnd(); });
}
