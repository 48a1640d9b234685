#include "TForm1.h"

#include "CardsModel.h"
#include "ErrorGuard.h"
#include "FittedLabel.h"
#include "Fonts.h"
#include "MemoBox.h"
#include "TextFit.h"
#include "TrayBackend.h"
#include "TrayImages.h"

#include "jet/LargeAllocator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace varzelun::shell {

namespace {

constexpr const char* Caption = "Varzelun - Dorvastik";
constexpr int ShownWidth = 350;
constexpr int ShownHeight = 300;
constexpr int DesignedWidth = 650;
constexpr int DesignedHeight = 303;
constexpr int BalloonSeconds = 10;
// How long after placing itself the window moves back to its place when something else moved it.
constexpr qint64 SettlingMs = 2000;

const QColor Maroon(0x80, 0x00, 0x00);

// The X events after which the window manager's frame may have changed (X protocol event codes).
namespace x11 {
constexpr unsigned char MapNotify = 19;
constexpr unsigned char ReparentNotify = 21;
constexpr unsigned char ConfigureNotify = 22;
constexpr unsigned char PropertyNotify = 28;
} // namespace x11

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The heap keeps what a closed cards window freed; give it back to the system, since the program
// then idles in the tray for hours.
void releaseFreedMemory() {
    jet::releaseKeptLarge();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

template <typename Widget> Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* label(QWidget* page, const char* name, const char* caption, int left, int top, int width, int height) {
    auto* result = place(new FittedLabel(page), name, left, top, width, height);
    result->setTextFormat(Qt::PlainText);
    result->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    result->setText(text(caption));
    return result;
}

QPushButton* button(QWidget* page, const char* name, const char* caption, int left, int top, int width, int height) {
    auto* result = place(new QPushButton(text(caption), page), name, left, top, width, height);
    // Enter presses the focused button, as in a dialog.
    result->setAutoDefault(true);
    return result;
}

QCheckBox* checkBox(QWidget* page, const char* name, const char* caption, int left, int top, int width, int height) {
    return place(new QCheckBox(text(caption), page), name, left, top, width, height);
}

} // namespace

TForm1::TForm1(std::unique_ptr<Prompts> prompts, std::unique_ptr<TrayBackend> trayBackend, QWidget* parent,
               TimerClock& clock)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_prompts(std::move(prompts)), m_database(std::make_unique<database::CardDatabase>()),
      m_review(*m_database, *this), m_terminate([] { QCoreApplication::exit(0); }) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowIcon(windowIcon());
    setLayoutDirection(Qt::RightToLeft);
    setFont(tahoma(13));
    resize(DesignedWidth, DesignedHeight);

    Panel = new QStackedWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setGeometry(0, 0, DesignedWidth, DesignedHeight);
    Panel->setAutoFillBackground(true);
    QPalette panelColours = Panel->palette();
    panelColours.setColor(QPalette::Window, panelColours.color(QPalette::Light));
    Panel->setPalette(panelColours);
    PageDefault = new QWidget;
    PageDefault->setObjectName(QStringLiteral("Default"));
    PageWord = new QWidget;
    PageWord->setObjectName(QStringLiteral("Word"));
    PageMean = new QWidget;
    PageMean->setObjectName(QStringLiteral("Mean"));
    Panel->addWidget(PageDefault);
    Panel->addWidget(PageWord);
    Panel->addWidget(PageMean);

    buildPageDefault();
    buildPageWord();
    buildPageMean();
    // Labels fit their texts as they draw them; the buttons' texts are fixed, so they are fitted once.
    for (QAbstractButton* control : Panel->findChildren<QAbstractButton*>())
        fitButtonText(control);

    SQLM = new QLineEdit(this);
    SQLM->setObjectName(QStringLiteral("SQLM"));
    SQLM->setReadOnly(true);
    SQLM->setText(QString::fromUtf8(database::ConnectionTemplate));
    SQLM->hide();
    Payam = new QLineEdit(this);
    Payam->setObjectName(QStringLiteral("Payam"));
    Payam->setReadOnly(true);
    Payam->hide();

    Timer = new PeriodicTimer(this, clock);
    Timer->setObjectName(QStringLiteral("Timer"));
    connect(Timer, &PeriodicTimer::timeout, this, &TForm1::TimerTimer);
    Timer1 = new PeriodicTimer(this, clock);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &PeriodicTimer::timeout, this, &TForm1::Timer1Timer);

    CoolTrayIcon1 = new CoolTrayIcon(std::move(trayBackend), trayImageList(), this, clock);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    buildTray();

    bindControls();
    setTabOrder();
    auto* cardsKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+E")), this);
    connect(cardsKey, &QShortcut::activated, this, &TForm1::Cards1Click);
    Panel->setCurrentIndex(0);
    Button1->setFocus();
}

TForm1::~TForm1() {
    // The cards window is a window of its own; it reads through the connection, so it goes first.
    delete m_cards.data();
}

void TForm1::buildPageDefault() {
    QWidget* page = PageDefault;
    Label9 = label(page, "Label9", "تنظيمات:", 256, 21, 51, 16);
    DBText4 = label(page, "DBText4", "", 126, 29, 113, 33);
    DBText4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DBText4->setFont(tahoma(19));
    Count = label(page, "Count", "0", 128, 59, 7, 16);
    Count->hide();
    IDB = label(page, "IDB", "", 206, 59, 65, 17);
    IDB->hide();
    Label1 = label(page, "Label1", "دوره زماني :", 198, 78, 68, 16);
    cyclet = label(page, "cyclet", "", 146, 78, 49, 17);
    cyclet->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    Label7 = label(page, "Label7", "دقيقه", 112, 79, 30, 16);
    Label2 = label(page, "Label2", "تعداد نمايش كارت:", 198, 102, 102, 16);
    numberc = label(page, "numberc", "", 146, 102, 49, 17);
    numberc->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    Label6 = label(page, "Label6", " نمايش پيام:", 198, 126, 71, 16);
    CycleP = label(page, "CycleP", "", 146, 126, 49, 17);
    CycleP->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    Label8 = label(page, "Label8", "دقيقه", 112, 127, 30, 16);
    speed = checkBox(page, "speed", "پيمايش سريع", 75, 150, 97, 17);
    ViewF = checkBox(page, "ViewF", "نمايش فرم", 179, 150, 97, 17);
    Button1 = button(page, "Button1", "اتصال به بانك", 84, 182, 90, 25);
    Button6 = button(page, "Button6", "زمان سازي", 179, 182, 90, 25);
    Button4 = button(page, "Button4", "خروج", 84, 212, 90, 25);
    Button5 = button(page, "Button5", "ليست كلمات", 179, 212, 90, 25);
    Button3 = button(page, "Button3", "كوچك ", 352, 223, 41, 25);

    // Disabled until a card database is connected; nothing disables them again.
    for (QWidget* control :
         {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label6),
          static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button5), static_cast<QWidget*>(Button6)})
        control->setEnabled(false);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
}

void TForm1::buildPageWord() {
    QWidget* page = PageWord;
    Label10 = label(page, "Label10", "شماره:", 254, 27, 41, 16);
    DBText5 = label(page, "DBText5", "", 187, 27, 65, 17);
    DBText5->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    DBText1 = label(page, "DBText1", "", 106, 64, 137, 33);
    DBText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DBText1->setFont(timesNewRoman(19));
    QPalette maroon = DBText1->palette();
    maroon.setColor(QPalette::WindowText, Maroon);
    DBText1->setPalette(maroon);
    Label3 = label(page, "Label3", "كلمه بالا را توضيح دهيد؟", 106, 128, 133, 16);
    Button2 = button(page, "Button2", "ديدن توضيحات", 122, 184, 97, 25);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

void TForm1::buildPageMean() {
    QWidget* page = PageMean;
    DBText3 = label(page, "DBText3", "", 14, 10, 147, 23);
    DBText3->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    DBText3->setFont(timesNewRoman(19));
    QPalette maroon = DBText3->palette();
    maroon.setColor(QPalette::WindowText, Maroon);
    DBText3->setPalette(maroon);
    Label4 = label(page, "Label4", "ترجمه:", 283, 38, 38, 16);
    DBMemo4 = place(new MemoBox(page), "DBMemo4", 17, 36, 262, 38);
    // Starts four pixels left of the other labels beside the memos, at the memo's edge: its colon needs the room.
    Label11 = label(page, "Label11", "مترادف:", 279, 80, 46, 16);
    DBMemo2 = place(new MemoBox(page), "DBMemo2", 17, 78, 262, 59);
    Label12 = label(page, "Label12", "توضيحات:", 283, 143, 54, 16);
    DBMemo3 = place(new MemoBox(page), "DBMemo3", 17, 141, 262, 38);
    Label5 = label(page, "Label5", "جملات:", 283, 185, 42, 16);
    DBMemo1 = place(new MemoBox(page), "DBMemo1", 17, 183, 262, 58);
    BitBtn1 = button(page, "BitBtn1", "درست گفتم", 64, 246, 105, 25);
    BitBtn1->setIcon(okGlyph());
    BitBtn2 = button(page, "BitBtn2", "اشتباه گفتم", 177, 246, 105, 25);
    BitBtn2->setIcon(cancelGlyph());
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
}

void TForm1::buildTray() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setLayoutDirection(Qt::LeftToRight);
    Show1 = PopupMenu1->addAction(QStringLiteral("Show"));
    Show1->setObjectName(QStringLiteral("Show1"));
    QFont bold = Show1->font();
    bold.setBold(true);
    Show1->setFont(bold);
    PopupMenu1->setDefaultAction(Show1);
    Cards1 = PopupMenu1->addAction(QStringLiteral("Cards..."));
    Cards1->setObjectName(QStringLiteral("Cards1"));
    connect(Cards1, &QAction::triggered, this, &TForm1::Cards1Click);
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Show1, &QAction::triggered, this, &TForm1::Show1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);

    CoolTrayIcon1->setPopupMenu(PopupMenu1);
    connect(CoolTrayIcon1, &CoolTrayIcon::dblClick, this, &TForm1::CoolTrayIcon1DblClick);
    connect(CoolTrayIcon1, &CoolTrayIcon::balloonHintClick, this, &TForm1::CoolTrayIcon1BalloonHintClick);
}

void TForm1::bindControls() {
    database::CardDatabase& db = *m_database;
    m_bound.bind(DBText4, db.SetT, "BName");
    m_bound.bind(cyclet, db.SetT, "CycleTime");
    m_bound.bind(numberc, db.SetT, "NumberCart");
    m_bound.bind(CycleP, db.SetT, "CyclePayam");
    m_bound.bind(IDB, db.QBT, "ID");
    m_bound.bind(DBText5, db.QBT, "ltime");
    m_bound.bind(DBText1, db.QBT, "Word");
    m_bound.bind(DBText3, db.QBT, "Word");
    m_bound.bind(DBMemo4, db.QBT, "meaning");
    m_bound.bind(DBMemo2, db.QBT, "synonym");
    m_bound.bind(DBMemo3, db.QBT, "difinition");
    m_bound.bind(DBMemo1, db.QBT, "antonym");
    m_bound.bind(Payam, db.PayamT, "Jomle");
}

void TForm1::setTabOrder() {
    const QWidget* chain[] = {Button1, Button3, Button4, Button5, Button6, speed,   ViewF,
                              Button2, DBMemo1, BitBtn1, BitBtn2, DBMemo2, DBMemo3, DBMemo4};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(chain[i]), const_cast<QWidget*>(chain[i + 1]));
}

void TForm1::guarded(const std::function<void()>& body) {
    guard(*m_prompts, this, body);
    tellReplacedDeck();
    // A reload or a renumbering keeps its large buffers for a next reading; the program now waits
    // in the tray, so they go back.
    jet::releaseKeptLarge();
}

int TForm1::pageIndex() const {
    return Panel->currentIndex();
}

void TForm1::showPage(review::Page page) {
    static_assert(static_cast<int>(review::Page::Mean) == 2);
    const int index = static_cast<int>(page);
    QWidget* focus = QApplication::focusWidget();
    const bool focusInNotebook = focus != nullptr && Panel->isAncestorOf(focus);
    Panel->setCurrentIndex(index);
    // The focus follows to the first control of the new page in tab order.
    if (focusInNotebook || (focus == nullptr && focusWidget() != nullptr && Panel->isAncestorOf(focusWidget()))) {
        QWidget* first[] = {Button1, Button2, DBMemo1};
        first[index]->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::requestClose() {
    close();
}

void TForm1::restoreApplication() {
    if (isVisible() && !isMinimized())
        return;
    showNormal();
    raise();
    activateWindow();
}

void TForm1::showCounter() {
    Count->setText(QString::number(m_review.batchCounter()));
}

// The outer size (frame included) is 350 x 300, centred on the screen. A window manager adds its
// frame only after the window is mapped, and when the window keeps its place on the screen Qt learns
// of the frame without telling the widget, whose own idea of its frame then stays stale. So the frame
// is asked of the native window, and the window is placed again whenever it differs from the one it
// was placed with: at a move or resize, and after the X events that come with a new frame (handled
// by Qt first, hence the zero timer).
QMargins TForm1::frameMargins() const {
    const QWindow* native = windowHandle();
    return native != nullptr ? native->frameMargins() : QMargins();
}

void TForm1::checkFrame() {
    if (!m_placedFrame || !isVisible())
        return;
    const QMargins frame = frameMargins();
    if (QSize(frame.left() + frame.right(), frame.top() + frame.bottom()) != *m_placedFrame) {
        placeOnScreen();
        return;
    }
    // A window manager still busy mapping the window may put it back where it first asked to be;
    // for a short while after placing, the window returns to its place (later, only the user moves it).
    if (m_placedClock.isValid() && !m_placedClock.hasExpired(SettlingMs) && geometry().topLeft() != m_placedAt)
        setGeometry(QRect(m_placedAt, size()));
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "xcb_generic_event_t" && m_placedFrame) {
        // The first byte of an X event is its type; the top bit marks an event sent by another client.
        const auto type = static_cast<unsigned char>(*static_cast<const unsigned char*>(message) & 0x7f);
        if (type == x11::MapNotify || type == x11::ReparentNotify || type == x11::ConfigureNotify ||
            type == x11::PropertyNotify)
            QTimer::singleShot(0, this, &TForm1::checkFrame);
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void TForm1::placeOnScreen() {
    const QMargins frame = frameMargins();
    m_placedFrame = QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    setFixedSize(ShownWidth - m_placedFrame->width(), ShownHeight - m_placedFrame->height());
    Panel->setGeometry(rect());
    if (const QScreen* where = screen()) {
        // The geometry of a window is that of its inside: the frame's corner plus the frame's width.
        const QRect area = where->availableGeometry();
        const QPoint corner(area.x() + (area.width() - ShownWidth) / 2, area.y() + (area.height() - ShownHeight) / 2);
        m_placedAt = corner + QPoint(frame.left(), frame.top());
        m_placedClock.start();
        setGeometry(QRect(m_placedAt, size()));
    }
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        checkFrame();
    return handled;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_terminating) {
        event->accept();
        return;
    }
    event->ignore();
    FormClose();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc presses the cancel button of the page in view; page "Word" has none.
        QPushButton* cancel = pageIndex() == 0 ? Button3 : pageIndex() == 2 ? BitBtn2 : nullptr;
        if (cancel != nullptr && cancel->isEnabled())
            cancel->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::FormShow() {
    guarded([this] {
        placeOnScreen();
        CoolTrayIcon1->setHint(windowTitle());
        showPage(review::Page::Default);
    });
}

void TForm1::FormClose() {
    guarded([this] {
        // Without a tray the icon could not bring a hidden window back: minimise to the taskbar instead.
        if (CoolTrayIcon1->available())
            hide();
        else
            showMinimized();
    });
}

// Connecting, in this order; a failing step stops here and leaves the earlier ones done:
// 1. the file dialog (cancel: nothing changes), 2. open the card database, 3. load the due order,
// 4. arm the review timer, 5. enable the commands, 6. arm the message timer, 7. the tray hint.
// So a bad CycleTime leaves the database open and the due order loaded, but timers, controls and
// hint as they were; a bad CyclePayam leaves only the message timer and the hint as they were.
void TForm1::Button1Click() {
    guarded([this] {
        const QString path =
            m_prompts->chooseFile(this, QDir::currentPath(), text("بانك اكسس") + QStringLiteral(" (*.mdb)"));
        if (path.isEmpty())
            return;
        // The next dialog opens in the folder of this file.
        QDir::setCurrent(QFileInfo(path).absolutePath());

        connectDatabase(QFileInfo(path).absoluteFilePath());
    });
}

void TForm1::connectDatabase(const QString& path) {
    database::CardDatabase& db = *m_database;
    // The cards window lets go of the connection's engine before it goes down, and reads the new deck after.
    if (m_cards)
        m_cards->closeDeck();
    m_connectedPath.clear();
    m_toldGeneration = 0;
    {
        // The settings and the due order of one state of the file; nothing else happens meanwhile.
        const auto reading = db.openCardDatabase(SQLM->text().toStdString(), path.toStdString());
        m_connectedPath = path;
        m_review.UpdateQB();
    }
    if (m_cards)
        guarded([this] { m_cards->openDeck(); });

    Timer->setInterval(periodFromMinutes(review::strToInt(db.SetT.fieldText("CycleTime")), "CycleTime"));
    Timer->setEnabled(true);

    for (QWidget* control :
         {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label6),
          static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button5), static_cast<QWidget*>(Button6)})
        control->setEnabled(true);

    Timer1->setInterval(periodFromMinutes(review::strToInt(db.SetT.fieldText("CyclePayam")), "CyclePayam"));
    Timer1->setEnabled(true);

    CoolTrayIcon1->setHint(QString::fromUtf8(ApplicationTitle) + QStringLiteral(" : ") + DBText4->text());
}

void TForm1::Button2Click() {
    guarded([this] { showPage(review::Page::Mean); });
}

void TForm1::Button3Click() {
    guarded([this] { close(); });
}

void TForm1::Button4Click() {
    Exit1Click();
}

void TForm1::Button5Click() {
    guarded([this] { showPage(review::Page::Word); });
}

void TForm1::Button6Click() {
    guarded([this] {
        if (!m_prompts->confirm(this, QStringLiteral("Confirm"), QStringLiteral("Are you confirm to set all time?")))
            return;
        m_review.renumber();
    });
    if (m_cards && m_cards->model() != nullptr)
        guarded([this] { m_cards->model()->reload(); });
}

void TForm1::BitBtn1Click() {
    guarded([this] {
        m_review.fastMode = speed->isChecked();
        m_review.answerRight();
    });
    showCounter();
}

void TForm1::BitBtn2Click() {
    guarded([this] {
        m_review.fastMode = speed->isChecked();
        m_review.answerWrong();
    });
    showCounter();
}

void TForm1::Show1Click() {
    guarded([this] {
        restoreApplication();
        CoolTrayIcon1->setCycleIcons(false);
        CoolTrayIcon1->setIconIndex(0);
    });
}

void TForm1::Cards1Click() {
    showCards();
}

void TForm1::showCards(const QString& path) {
    guarded([&] {
        if (!m_cards) {
            m_cards = new CardsWindow(*this);
            connect(m_cards, &CardsWindow::closed, m_cards, &QObject::deleteLater);
            connect(m_cards, &QObject::destroyed, this, [] { releaseFreedMemory(); });
            m_cards->openDeck();
        }
        m_cards->show();
        m_cards->raise();
        m_cards->activateWindow();
        if (!path.isEmpty())
            connectDatabase(QFileInfo(path).absoluteFilePath());
    });
}

// The review shows the card as the file now holds it when the cards window changed the current card.
void TForm1::cardChanged(qint64 id) {
    if (IDB->text() != QString::number(id) || !m_database->ADOC.connected())
        return;
    guarded([&] {
        const jet::Database& engine = m_database->ADOC.engine();
        const jet::Table& book = engine.table(database::CardTable);
        const std::size_t idColumn = book.columnIndex("ID");
        for (auto cursor = engine.scan(book); cursor.next();) {
            if (cursor.isNull(idColumn) || cursor.value(idColumn).integer != id)
                continue;
            const auto show = [&](const char* column) {
                const auto at = book.findColumn(column);
                return at ? QString::fromStdString(cursor.displayText(*at)) : QString();
            };
            DBText1->setText(show("Word"));
            DBText3->setText(show("Word"));
            DBText5->setText(show("ltime"));
            DBMemo4->setPlainText(show("meaning"));
            DBMemo2->setPlainText(show("synonym"));
            DBMemo3->setPlainText(show("difinition"));
            DBMemo1->setPlainText(show("antonym"));
            return;
        }
    });
}

void TForm1::cardRemoved(qint64 id) {
    guarded([&] {
        if (m_review.cardRemoved(id) && pageIndex() == static_cast<int>(review::Page::Mean))
            showPage(review::Page::Word);
    });
}

void TForm1::cardRestored(qint64 id) {
    m_review.cardRestored(id);
    tellReplacedDeck();
}

void TForm1::followDeck() {
    m_review.followDeck();
    tellReplacedDeck();
}

void TForm1::tellReplacedDeck() {
    const std::uint64_t generation = m_database->ADOC.fileGeneration();
    if (generation == m_toldGeneration)
        return;
    m_toldGeneration = generation;
    const QString message = QStringLiteral("The card database %1 was replaced by another copy (another program put "
                                           "it in its place); the program goes on with that copy.")
                                .arg(m_connectedPath);
    CoolTrayIcon1->showBalloon(QString::fromUtf8(ApplicationTitle), message, BalloonIcon::Information, BalloonSeconds);
    if (m_cards)
        m_cards->status->setText(message);
}

void TForm1::CoolTrayIcon1DblClick() {
    Show1Click();
}

void TForm1::CoolTrayIcon1BalloonHintClick() {
    guarded([this] { CoolTrayIcon1->hideBalloon(); });
    Show1Click();
}

void TForm1::Exit1Click() {
    guarded([this] {
        m_terminating = true;
        m_terminate();
    });
}

// The review reminder: page "Word" with the current card; then either the window comes up at once
// ("نمايش فرم" checked, or no tray to blink in), or the icon blinks and a balloon announces cards.
void TForm1::TimerTimer() {
    guarded([this] {
        // A batch that starts now shows the cards of the file now at the deck's path.
        m_review.followDeck();
        showPage(review::Page::Word);
        if (ViewF->isChecked() || !CoolTrayIcon1->available()) {
            restoreApplication();
            // Without a tray nothing else announces the reminder: a window that others cover comes to the front.
            if (!CoolTrayIcon1->available()) {
                raise();
                activateWindow();
            }
            return;
        }
        CoolTrayIcon1->setCycleIcons(true);
        CoolTrayIcon1->showBalloon(text("نمايش كلمه"), text("كارت هايي آماده نمايش است\rلطفا كليك كنيد"),
                                   BalloonIcon::Information, BalloonSeconds);
    });
}

void TForm1::Timer1Timer() {
    guarded([this] {
        const std::string message = m_picker.pick(*m_database);
        CoolTrayIcon1->showBalloon(text("كوتاه پيام ..."), QString::fromStdString(message), BalloonIcon::None,
                                   BalloonSeconds);
    });
}

} // namespace varzelun::shell
