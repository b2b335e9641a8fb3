#pragma once

#include "app/ClientView.h"
#include "core/LogBox.h"

#include <QObject>
#include <QWidget>

#include <atomic>

// The window as a core on a thread of its own sees it: every call is queued to the window's
// thread and returns at once, so a display that hangs never holds the feed. The core keeps its
// own copy of the log box, whose text it needs at once; each change is mirrored to the window's.
// While the window is hidden or minimised the two time labels are not sent: nobody sees them, and
// the window's thread then sleeps through the core's second instead of waking for them.
class QueuedClientView final : public ClientView {
public:
    // Made on the window's thread, which is where the window's native id is asked for.
    QueuedClientView(QWidget& widget, ClientView& window);

    LogBox& logBox() override { return logBox_; }
    void moveToTopLeft() override;
    void setWindowCaption(const QString& caption) override;
    void minimize() override;
    void setStatusText(const QString& text) override;
    void setLastBootText(const QString& text) override;
    void setTotalRunTimeText(const QString& text) override;
    void setLanguageText(const LanguageRow& row, const QString& text) override;
    void showMessage(const QString& title, const QString& text) override;
    std::uint32_t nativeWindowId() override { return nativeWindowId_; }
    // The core's next second after a restore sends the labels again.
    bool showsTimeLabels() const override { return seen_.load(std::memory_order_relaxed); }

private:
    // Runs on the window's thread, later; dropped once the view is gone.
    template <typename Call> void post(Call call);

    class MirroredLogBox final : public LogBox {
    public:
        explicit MirroredLogBox(QueuedClientView& view) : view_(view) {}
        QString text() const override { return text_; }
        void setText(const QString& text) override;
        void append(const QString& text) override;
        void moveCaretToEnd() override;

    private:
        QueuedClientView& view_;
        QString text_;
    };

    // Follows the window's show, hide and minimise on the window's thread; gone with the view,
    // it leaves the window's filters by itself.
    class SeenWatch final : public QObject {
    public:
        explicit SeenWatch(QueuedClientView& view) : view_(view) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        QueuedClientView& view_;
    };

    void noteSeen();

    QWidget& widget_;
    ClientView& window_;
    // Lives on the window's thread and dies with the view, which outlives the core that calls it:
    // the core never asks from its own thread whether the window still exists.
    QObject receiver_;
    SeenWatch seenWatch_{*this};
    std::atomic<bool> seen_{false};
    MirroredLogBox logBox_{*this};
    std::uint32_t nativeWindowId_ = 0;
};
