#pragma once

#include "app/ClientView.h"
#include "ui/LabelSizer.h"
#include "ui/TextLogBox.h"

#include <QByteArray>
#include <QHash>
#include <QWidget>

#include <memory>

class ClientCommands;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

// The main window: every control at its place, bound to the settings controls and to the
// client's commands.
// It holds no rules of its own.
class FrmSerial : public QWidget, public ClientView {
    Q_OBJECT

public:
    // Client area 6165 x 7935 twips.
    static constexpr int kClientWidth = 411;
    static constexpr int kClientHeight = 529;

    // Registers itself as the client's view.
    explicit FrmSerial(ClientCommands& client, QWidget* parent = nullptr);
    ~FrmSerial() override;

    // ClientView
    LogBox& logBox() override { return *logBox_; }
    void moveToTopLeft() override;
    void setWindowCaption(const QString& caption) override;
    void minimize() override;
    void setStatusText(const QString& text) override;
    void setStatusAlarm(bool alarm) override;
    void setLastBootText(const QString& text) override;
    void setTotalRunTimeText(const QString& text) override;
    void setLanguageText(const LanguageRow& row, const QString& text) override;
    void showMessage(const QString& title, const QString& text) override;
    std::uint32_t nativeWindowId() override;

    // Controls that later pieces wire to their own handlers.
    QPushButton* command1() const { return command1_; }
    QPushButton* commandTestLink() const { return commandTestLink_; }
    QPushButton* commandTestApp() const { return commandTestApp_; }
    QPushButton* commandAutoGet() const { return commandAutoGet_; }
    QPushButton* commandVideoCardList() const { return commandVideoCardList_; }
    // Place of WebBrowser1: an empty widget of its size with a margin-free layout for the view,
    // which the web view module puts there at the first page.
    QWidget* webBrowserPlace() const { return webBrowser1_; }

signals:
    // A click on the status line Label2.
    void statusLineClicked();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void bindSettings();
    QWidget* languageControl(const char* name);
    // The whole window, frame included, at the top left of the work area.
    void placeAtTopLeft();

    ClientCommands& client_;
    QLabel* label2_ = nullptr;
    QPushButton* command1_ = nullptr;
    QGroupBox* frameConfig_ = nullptr;
    QLabel* labelLastBoot_ = nullptr;
    QPushButton* command4_ = nullptr;
    QLabel* labelTotalRuntime_ = nullptr;
    LabelSizer runTimeSizer_;
    QPlainTextEdit* textLog_ = nullptr;
    QWidget* webBrowser1_ = nullptr;
    QLineEdit* textTmout_ = nullptr;
    QScrollBar* hscrollTmout_ = nullptr;
    QLineEdit* textTimedRst_ = nullptr;
    QScrollBar* hscrollTimedRst_ = nullptr;
    QLineEdit* textHttpName_ = nullptr;
    QPushButton* commandTestLink_ = nullptr;
    QLineEdit* textAppname_ = nullptr;
    QPushButton* commandTestApp_ = nullptr;
    QPushButton* commandAutoGet_ = nullptr;
    QCheckBox* checkVideoCard_ = nullptr;
    QPushButton* commandVideoCardList_ = nullptr;
    QCheckBox* checkMinimize_ = nullptr;
    QPushButton* commandSave_ = nullptr;
    std::unique_ptr<TextLogBox> logBox_;
    QHash<QByteArray, QWidget*> languageControls_;
    QHash<const QLabel*, int> frameLabelRows_; // the settings frame's labels, by their tops
    bool atTopLeft_ = false;                   // start-up asked for the top left
    bool placeWhenExposed_ = false;            // placed before the window manager framed the window
};
