#include "ui/FrmSerial.h"

#include "app/ClientCommands.h"
#include "config/SettingsControls.h"
#include "ui/SettingsBinding.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

// Places and sizes are given in twips, 15 to a pixel.
QRect Twips(int left, int top, int width, int height) {
    auto px = [](int twips) { return qRound(twips / 15.0); };
    return QRect(px(left), px(top), px(width), px(height));
}

template <typename W> W* Make(QWidget* parent, const char* name, const QRect& place) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& place, const QString& text) {
    auto* label = Make<QLabel>(parent, name, place);
    label->setText(text);
    label->adjustSize(); // labels size themselves to their text
    return label;
}

// A label sizes itself to its text; the same text again leaves it alone.
void SetLabelText(QLabel& label, const QString& text) {
    if (label.text() == text)
        return;
    label.setText(text);
    label.adjustSize();
}

// The settings frame's labels name the box to their right, and the boxes start at one column. A
// caption wider than the room before it ("Specified Program Monitoring:" where fonts are drawn
// large) takes smaller letters, centred on its row, rather than run under the box and hide its
// end, or take a second line that runs into the next row.
constexpr int kBoxColumn = 2640;
constexpr int kLabelGap = 4; // pixels between a label and its box

void FitBeforeBoxes(QLabel& label, int rowTop) {
    const int room = Twips(kBoxColumn, 0, 0, 0).left() - kLabelGap - label.x();
    QFont font = label.parentWidget()->font();
    label.setFont(font);
    label.adjustSize();
    const int rowHeight = label.height();
    while (label.width() > room && font.pointSizeF() > 5) {
        font.setPointSizeF(std::max(
            5.0, std::min(font.pointSizeF() - 0.25, font.pointSizeF() * room / label.width())));
        label.setFont(font);
        label.adjustSize();
    }
    label.move(label.x(), rowTop + (rowHeight - label.height()) / 2);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& place,
                        const QString& text) {
    auto* button = Make<QPushButton>(parent, name, place);
    button->setText(text);
    button->setAutoDefault(false);
    return button;
}

QFont CjkFont(int pointSize) {
    QFont font;
    // SimSun where it is installed, else the CJK font the set-up installs.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(pointSize);
    return font;
}

// The program's icon, drawn here so that the window needs no resource files.
QIcon ProgramIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 110, 60));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    QFont font;
    font.setBold(true);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("B"));
    return QIcon(pixmap);
}

} // namespace

FrmSerial::FrmSerial(ClientCommands& client, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      client_(client) {
    setObjectName(QStringLiteral("frmSerial"));
    setFont(CjkFont(9));
    setWindowIcon(ProgramIcon());
    setFixedSize(kClientWidth, kClientHeight);
    buildControls();
    logBox_ = std::make_unique<TextLogBox>(*textLog_);
    bindSettings();
    connect(this, &FrmSerial::statusLineClicked, &client_.receiver(),
            [&client = client_] { client.StartUpdateDownload(); });
    client_.setView(*this);
}

FrmSerial::~FrmSerial() = default;

void FrmSerial::buildControls() {
    // The parents own their children; the window owns them all.
    label2_ = MakeLabel(this, "Label2", Twips(120, 120, 4575, 345), QStringLiteral("status"));
    label2_->setGeometry(Twips(120, 120, 4575, 345)); // fixed size, unlike the other labels
    label2_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label2_->setCursor(Qt::PointingHandCursor);
    label2_->installEventFilter(this);
    command1_ =
        MakeButton(this, "Command1", Twips(4800, 120, 1215, 375), QStringLiteral("Reset now"));
    frameConfig_ = Make<QGroupBox>(this, "Frame_config", Twips(120, 520, 5895, 2535));
    frameConfig_->setTitle(QStringLiteral("Frame1"));
    labelLastBoot_ =
        MakeLabel(this, "Label_last_boot", Twips(120, 3120, 360, 180), QStringLiteral("Last"));
    command4_ = MakeButton(this, "Command4", Twips(5040, 3120, 975, 375), QStringLiteral("Clear"));
    MakeLabel(this, "Label_auto_run", Twips(120, 3360, 540, 180), QStringLiteral("Label3"));
    labelTotalRuntime_ = MakeLabel(this, "Label_Totalruntime", Twips(120, 3600, 1620, 180),
                                   QStringLiteral("Label_Totalruntime"));
    MakeLabel(this, "Label_runlog", Twips(120, 4080, 540, 180), QStringLiteral("runlog"));

    textLog_ = Make<QPlainTextEdit>(this, "Text_log", Twips(120, 4320, 5895, 1695));
    textLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textLog_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textLog_->setFont(CjkFont(9));
    QPalette logColours = textLog_->palette();
    logColours.setColor(QPalette::Base, Qt::black);
    logColours.setColor(QPalette::Text, QColor(255, 255, 0));
    textLog_->setPalette(logColours);

    webBrowser1_ = Make<QWidget>(this, "WebBrowser1", Twips(120, 6120, 5880, 1650));
    auto* webLayout = new QVBoxLayout(webBrowser1_);
    webLayout->setContentsMargins(0, 0, 0, 0);

    QWidget* f = frameConfig_;
    MakeLabel(f, "Label_tmout", Twips(120, 360, 1890, 180),
              QStringLiteral("复位超时时间设置(秒):"));
    // Display only. The four-character typing limit is left out: a line edit's limit would also
    // cut the texts the program puts there, which must show whole.
    textTmout_ = Make<QLineEdit>(f, "Text_tmout", Twips(2640, 240, 495, 300));
    textTmout_->setEnabled(false);
    hscrollTmout_ = Make<QScrollBar>(f, "HScroll_tmout", Twips(3240, 240, 2535, 300));
    hscrollTmout_->setOrientation(Qt::Horizontal);
    hscrollTmout_->setRange(SettingsControls::kTmoutMin, SettingsControls::kTmoutMax);
    MakeLabel(f, "Label_timed_restart", Twips(120, 720, 1710, 180),
              QStringLiteral("Label_timed_restart"));
    textTimedRst_ = Make<QLineEdit>(f, "Text_timed_rst", Twips(2640, 600, 495, 300));
    textTimedRst_->setEnabled(false);
    hscrollTimedRst_ = Make<QScrollBar>(f, "HScroll_timed_rst", Twips(3240, 600, 2535, 300));
    hscrollTimedRst_->setOrientation(Qt::Horizontal);
    hscrollTimedRst_->setRange(SettingsControls::kTimedRstMin, SettingsControls::kTimedRstMax);
    for (QScrollBar* bar : {hscrollTmout_, hscrollTimedRst_}) {
        // One position per arrow click and per click in the track.
        bar->setSingleStep(1);
        bar->setPageStep(1);
    }
    MakeLabel(f, "Label_httpname", Twips(120, 1080, 720, 180), QStringLiteral("httpname"));
    textHttpName_ = Make<QLineEdit>(f, "Text_HttpName", Twips(2640, 960, 2415, 300));
    commandTestLink_ =
        MakeButton(f, "Command_test_link", Twips(5160, 960, 615, 255), QStringLiteral("Test"));
    MakeLabel(f, "Label_Appname", Twips(120, 1440, 630, 180), QStringLiteral("Appname"));
    textAppname_ = Make<QLineEdit>(f, "Text_appname", Twips(2640, 1320, 1575, 300));
    // No length limit on either box: a line edit would cut a longer title or host name at 32767
    // characters, and the check would then look for a window nobody has.
    for (QLineEdit* box : {textHttpName_, textAppname_})
        box->setMaxLength(std::numeric_limits<int>::max());
    commandTestApp_ =
        MakeButton(f, "Command_test_app", Twips(4200, 1320, 615, 255), QStringLiteral("Test"));
    commandAutoGet_ =
        MakeButton(f, "Command_auto_get", Twips(4800, 1320, 975, 255), QStringLiteral("AutoGet"));
    MakeLabel(f, "Label_GraphicsCard", Twips(120, 1800, 1080, 180), QStringLiteral("GraphicsCard"));
    checkVideoCard_ = Make<QCheckBox>(f, "Check_video_card", Twips(2640, 1680, 375, 375));
    commandVideoCardList_ = MakeButton(f, "Command_video_card_list", Twips(3000, 1680, 1575, 300),
                                       QStringLiteral("显卡列表"));
    MakeLabel(f, "Label_Minimize", Twips(120, 2160, 720, 180), QStringLiteral("Minimize"));
    checkMinimize_ = Make<QCheckBox>(f, "Check_Minimize", Twips(2640, 2040, 375, 375));
    commandSave_ =
        MakeButton(f, "Command_save", Twips(4560, 2040, 1215, 375), QStringLiteral("Save"));
    commandSave_->setEnabled(false);
    for (const QLabel* label : f->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        frameLabelRows_.insert(label, label->y());

    // Queued when the core runs on a thread of its own (the window program); at once otherwise.
    const auto onClick = [this](QPushButton* button, void (ClientCommands::*command)()) {
        connect(button, &QPushButton::clicked, &client_.receiver(),
                [&client = client_, command] { (client.*command)(); });
    };
    onClick(command4_, &ClientCommands::ClearLog);
    onClick(command1_, &ClientCommands::ResetNow);
    onClick(commandSave_, &ClientCommands::Save);
    onClick(commandTestApp_, &ClientCommands::TestApp);
    onClick(commandTestLink_, &ClientCommands::TestHost);
    onClick(commandVideoCardList_, &ClientCommands::ListVideoCards);
    onClick(commandAutoGet_, &ClientCommands::CaptureTitle);
}

void FrmSerial::bindSettings() {
    // A child of the window: gone with it, and its connections to the core with it.
    new SettingsBinding(client_.settings(),
                        SettingsWidgets{hscrollTmout_, textTmout_, hscrollTimedRst_, textTimedRst_,
                                        textHttpName_, textAppname_, checkVideoCard_,
                                        checkMinimize_, commandSave_, commandAutoGet_},
                        this);
}

void FrmSerial::moveToTopLeft() {
    atTopLeft_ = true;
    placeAtTopLeft();
}

void FrmSerial::placeAtTopLeft() {
    QWindow* native = windowHandle();
    const QScreen* shownOn = screen();
    const QPoint corner = shownOn ? shownOn->availableGeometry().topLeft() : QPoint(0, 0);
    if (!native) {
        move(corner); // before the native window: the frame's place is asked for
        return;
    }
    // The frame is known only once a window manager has framed the window; until the window is
    // shown the place is asked for again when it is.
    native->installEventFilter(this);
    placeWhenExposed_ = !native->isExposed();
    native->setFramePosition(corner);
}

bool FrmSerial::event(QEvent* event) {
    // The web view makes the native window anew, which forgets where it was asked to be.
    if (event->type() == QEvent::WinIdChange && atTopLeft_)
        placeAtTopLeft();
    return QWidget::event(event);
}

void FrmSerial::setWindowCaption(const QString& caption) {
    setWindowTitle(caption);
}

void FrmSerial::minimize() {
    setWindowState(windowState() | Qt::WindowMinimized);
}

void FrmSerial::setStatusText(const QString& text) {
    label2_->setText(text);
}

void FrmSerial::setStatusAlarm(bool alarm) {
    // Asked with every status text: the style sheet only when it changes.
    const QString sheet = alarm ? QStringLiteral("color: red;") : QString();
    if (label2_->styleSheet() != sheet)
        label2_->setStyleSheet(sheet);
}

void FrmSerial::setLastBootText(const QString& text) {
    SetLabelText(*labelLastBoot_, text);
}

void FrmSerial::setTotalRunTimeText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A new text every second: sized with one layout of it.
    runTimeSizer_.SetText(*labelTotalRuntime_, shown);
}

void FrmSerial::setLanguageText(const LanguageRow& row, const QString& text) {
    QWidget* widget = languageControl(row.control);
    if (!widget)
        return;
    if (row.property == LanguageRow::Property::ToolTip) {
        if (widget->toolTip() != text)
            widget->setToolTip(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        const bool changed = label->text() != text;
        SetLabelText(*label, text);
        if (const auto row = frameLabelRows_.constFind(label);
            changed && row != frameLabelRows_.cend())
            FitBeforeBoxes(*label, row.value());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text() != text)
            button->setText(text);
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        if (frame->title() != text)
            frame->setTitle(text);
    }
}

QWidget* FrmSerial::languageControl(const char* name) {
    // The controls never change: looked up by name once, not on every caption.
    const QByteArray key(name);
    auto found = languageControls_.constFind(key);
    if (found == languageControls_.cend())
        found = languageControls_.insert(key, findChild<QWidget*>(QString::fromLatin1(name)));
    return found.value();
}

void FrmSerial::showMessage(const QString& title, const QString& text) {
    // Nobody may be there to click OK: the box holds up neither the search nor the feed.
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

std::uint32_t FrmSerial::nativeWindowId() {
    // Only an X11 window has an id the window service knows.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    return static_cast<std::uint32_t>(winId());
}

void FrmSerial::showEvent(QShowEvent* event) {
    // With the web view in it, the native window is made anew for the view's OpenGL surface just
    // before it first shows, and the new one has lost the minimised state start-up asked for.
    if (!event->spontaneous() && (windowState() & Qt::WindowMinimized) && windowHandle() &&
        !(windowHandle()->windowStates() & Qt::WindowMinimized))
        windowHandle()->setWindowStates(windowState() & ~Qt::WindowActive);
    QWidget::showEvent(event);
}

void FrmSerial::closeEvent(QCloseEvent* event) {
    // At once when the core shares the window's thread, queued to the core's own otherwise.
    QMetaObject::invokeMethod(&client_.receiver(), [&client = client_] { client.ShutDown(); });
    event->accept();
}

bool FrmSerial::eventFilter(QObject* watched, QEvent* event) {
    if (placeWhenExposed_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed())
        placeAtTopLeft();
    if (watched == label2_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        emit statusLineClicked();
    return QWidget::eventFilter(watched, event);
}
