#include "TForm1.h"

#include "CardsModel.h"
#include "Fonts.h"
#include "MemoBox.h"
#include "StateReport.h"
#include "TrayBackend.h"
#include "TrayImages.h"

#include "jet/LargeAllocator.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace varzelun::shell {

namespace {

// The heap keeps what a closed cards window freed; give it back to the system, since the program
// then idles in the tray for hours.
void releaseFreedMemory() {
    jet::releaseKeptLarge();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Reports (StateReport.h) when the cards window has painted its first rows: how long after it began
// reading the deck's cards, and after it was asked for (which includes connecting the review).
class RowsShownReport final : public QObject {
public:
    explicit RowsShownReport(CardsWindow& window) : QObject(&window), m_window(window) {
        setObjectName(QStringLiteral("rowsShownReport"));
        m_asked.start();
        m_reading.start();
        m_window.table->viewport()->installEventFilter(this);
    }
    // The window begins reading a deck's cards now.
    void readingCards() { m_reading.restart(); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_window.model() != nullptr && !m_painted) {
            m_painted = true;
            // Told once the paint that begins now is done.
            QMetaObject::invokeMethod(this, &RowsShownReport::report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void report() {
        m_window.table->viewport()->removeEventFilter(this);
        reportState(QStringLiteral("cards window: rows shown (%1 cards) %2 ms after it began reading them, %3 ms "
                                   "after it was asked for")
                        .arg(m_window.model()->total())
                        .arg(m_reading.elapsed())
                        .arg(m_asked.elapsed()));
        deleteLater();
    }

    CardsWindow& m_window;
    QElapsedTimer m_asked;
    QElapsedTimer m_reading;
    bool m_painted = false;
};

} // namespace

TForm1::TForm1(std::unique_ptr<Prompts> prompts, std::unique_ptr<TrayBackend> trayBackend, QWidget* parent,
               TimerClock& clock)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_prompts(std::move(prompts)), m_terminate([] { QCoreApplication::exit(0); }) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(window::Caption));
    setWindowIcon(windowIcon());
    setLayoutDirection(Qt::RightToLeft);
    setFont(tahoma(13));
    buildPanel();

    Timer = new PeriodicTimer(this, clock);
    Timer->setObjectName(QStringLiteral("Timer"));
    connect(Timer, &PeriodicTimer::timeout, this, &TForm1::TimerTimer);
    Timer1 = new PeriodicTimer(this, clock);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &PeriodicTimer::timeout, this, &TForm1::Timer1Timer);

    CoolTrayIcon1 = new CoolTrayIcon(std::move(trayBackend), trayImageList(), this, clock);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    buildTray();

    m_windowPrompts = std::make_unique<WindowPrompts>(*m_prompts, this);
    m_windowTray = std::make_unique<WindowTray>(*CoolTrayIcon1);
    m_form = std::make_unique<window::TForm1>(*this, *m_windowTray, *Timer, *Timer1, *m_windowPrompts);

    setTabOrder();
    auto* cardsKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+E")), this);
    connect(cardsKey, &QShortcut::activated, this, &TForm1::Cards1Click);
    Panel->setCurrentIndex(0);
    Button1->setFocus();
}

TForm1::~TForm1() {
    // The cards window is a window of its own; it reads through the connection, so it goes first.
    delete m_cards.data();
    // The behaviour's data sets tell the controls of their changes until it is gone.
    m_form.reset();
}

QWidget* TForm1::control(const char* name) const {
    const QString key = QString::fromLatin1(name);
    auto found = m_controls.find(key);
    if (found == m_controls.end())
        found = m_controls.insert(key, findChild<QWidget*>(key));
    Q_ASSERT(found.value() != nullptr);
    return found.value();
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

bool TForm1::isChecked(const char* checkBox) const {
    const auto* box = qobject_cast<const QCheckBox*>(control(checkBox));
    return box != nullptr && box->isChecked();
}

void TForm1::setEnabled(const char* name, bool on) {
    control(name)->setEnabled(on);
}

void TForm1::setText(const char* name, const std::string& text) {
    QWidget* widget = control(name);
    const QString shown = QString::fromStdString(text);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        // Setting a memo's text scrolls it back to the top; only a new text does.
        if (memo->toPlainText() != shown)
            memo->setPlainText(shown);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(shown);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setTextFormat(Qt::PlainText);
        label->setText(shown);
    }
}

void TForm1::restore() {
    if (isVisible() && !isMinimized())
        return;
    showNormal();
    raise();
    activateWindow();
}

// The review window comes in front of the program's other windows (the cards window) and asks the
// window system for the focus: on X11 as an active-window request, on Wayland through the activation
// protocol (Qt's xdg-activation, with the token the program was started with where it has one).
void TForm1::bringToFront() {
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

void TForm1::hideToTray() {
    hide();
}

void TForm1::minimize() {
    showMinimized();
}

void TForm1::terminate() {
    m_terminating = true;
    m_terminate();
}

window::CardsPane* TForm1::cardsPane() {
    return m_cards ? this : nullptr;
}

void TForm1::closeDeck() {
    if (m_cards)
        m_cards->closeDeck();
}

void TForm1::openDeck() {
    if (!m_cards)
        return;
    if (auto* report = m_cards->findChild<QObject*>(QStringLiteral("rowsShownReport")))
        static_cast<RowsShownReport*>(report)->readingCards();
    m_cards->openDeck();
}

void TForm1::reloadCards() {
    if (m_cards && m_cards->model() != nullptr)
        m_cards->model()->reload();
}

void TForm1::showStatus(const std::string& text) {
    if (m_cards)
        m_cards->status->setText(QString::fromStdString(text));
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

void TForm1::connectDatabase(const QString& path) {
    m_form->connectDatabase(path.toStdString());
}

void TForm1::cardChanged(qint64 id) {
    m_form->cardChanged(id);
}

void TForm1::cardRemoved(qint64 id) {
    m_form->cardRemoved(id);
}

void TForm1::cardRestored(qint64 id) {
    m_form->cardRestored(id);
}

void TForm1::followDeck() {
    m_form->followDeck();
}

void TForm1::Cards1Click() {
    showCards();
}

void TForm1::showCards(const QString& path) {
    m_form->guarded([&] {
        if (!m_cards) {
            m_cards = new CardsWindow(*this);
            connect(m_cards, &CardsWindow::closed, m_cards, &QObject::deleteLater);
            connect(m_cards, &QObject::destroyed, this, [] {
                releaseFreedMemory();
                reportState(QStringLiteral("cards window: closed"));
            });
            if (reportingStates())
                new RowsShownReport(*m_cards);
            m_cards->openDeck();
        }
        m_cards->show();
        m_cards->raise();
        m_cards->activateWindow();
        if (!path.isEmpty())
            m_form->connectDatabase(QFileInfo(path).absoluteFilePath().toStdString());
    });
}

// The events, forwarded to the window's behaviour.
void TForm1::FormShow() {
    m_form->FormShow();
}
void TForm1::FormClose() {
    m_form->FormClose();
}
void TForm1::Button1Click() {
    m_form->Button1Click();
}
void TForm1::Button2Click() {
    m_form->Button2Click();
}
void TForm1::Button3Click() {
    m_form->Button3Click();
}
void TForm1::Button4Click() {
    m_form->Button4Click();
}
void TForm1::Button5Click() {
    m_form->Button5Click();
}
void TForm1::Button6Click() {
    m_form->Button6Click();
}
void TForm1::BitBtn1Click() {
    m_form->BitBtn1Click();
}
void TForm1::BitBtn2Click() {
    m_form->BitBtn2Click();
}
void TForm1::Show1Click() {
    m_form->Show1Click();
}
void TForm1::CoolTrayIcon1DblClick() {
    m_form->CoolTrayIcon1DblClick();
}
void TForm1::CoolTrayIcon1BalloonHintClick() {
    m_form->CoolTrayIcon1BalloonHintClick();
}
void TForm1::Exit1Click() {
    m_form->Exit1Click();
}
void TForm1::TimerTimer() {
    m_form->TimerTimer();
}
void TForm1::Timer1Timer() {
    m_form->Timer1Timer();
}

} // namespace varzelun::shell
