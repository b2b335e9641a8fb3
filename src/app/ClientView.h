#pragma once

#include "app/LanguageTable.h"
#include "core/LogBox.h"

#include <QString>

#include <cstdint>

// The main window as the client logic sees it. FrmSerial implements it; tests use a fake.
class ClientView {
public:
    virtual ~ClientView() = default;

    virtual LogBox& logBox() = 0;
    virtual void moveToTopLeft() = 0;
    virtual void setWindowCaption(const QString& caption) = 0;
    virtual void minimize() = 0;
    // Label2, the status line.
    virtual void setStatusText(const QString& text) = 0;
    // The status line in red: a restart held back. Nothing where there is no colour.
    virtual void setStatusAlarm(bool /*alarm*/) {}
    virtual void setLastBootText(const QString& text) = 0;
    // Label_Totalruntime; lines are separated by CR LF.
    virtual void setTotalRunTimeText(const QString& text) = 0;
    // False for a face without the two time labels: their texts are then not made every second.
    virtual bool showsTimeLabels() const { return true; }
    // One row of the language table: the caption or tool tip of the named control.
    virtual void setLanguageText(const LanguageRow& row, const QString& text) = 0;
    // A message box that waits for nobody: it returns at once.
    virtual void showMessage(const QString& title, const QString& text) = 0;
    // The window's own X11 id, which the title capture never captures; 0 when it has none.
    virtual std::uint32_t nativeWindowId() { return 0; }
};
