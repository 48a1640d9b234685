// The main window `TForm1`: a small right-to-left dialog with the notebook `Panel` and its pages
// "Default" (settings and commands), "Word" (the question) and "Mean" (the answer), and the parts it
// owns for the whole run: the card database, the review logic, the timers `Timer` and `Timer1`, the
// tray icon `CoolTrayIcon1` with `PopupMenu1` and `ImageList1`.
//
// The window's behaviour lives in window::TForm1 (src/window); this class is its Qt front end: the
// widgets and their layout (TForm1Pages.cpp), the window's placement and frame (TForm1Placement.cpp),
// and the events forwarded to the handlers of the same names. Every control carries its name as Qt
// object name, which is also the name window::FormView knows it by. A close request of any kind hides
// the window to the tray (without a tray it minimises it where the window system can, and hides it
// otherwise); only Exit ends the program.
//
// Tests build the window with their own Prompts, TrayBackend and TimerClock, and replace the way the
// program ends.
#pragma once

#include "CardsWindow.h"
#include "CoolTrayIcon.h"
#include "PeriodicTimer.h"
#include "Prompts.h"
#include "WindowPrompts.h"
#include "WindowTray.h"

#include "window/CardsPane.h"
#include "window/FormView.h"
#include "window/TForm1.h"

#include "database/CardDatabase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace varzelun::shell {

class MemoBox;
class TrayBackend;

class TForm1 final : public QWidget, public window::FormView, public window::CardsPane, public CardsHost {
    Q_OBJECT

public:
    // The timers and the tray's cycling run on `clock`, which outlives the window.
    TForm1(std::unique_ptr<Prompts> prompts, std::unique_ptr<TrayBackend> trayBackend, QWidget* parent = nullptr,
           TimerClock& clock = systemClock());
    ~TForm1() override;

    // window::FormView
    void showPage(review::Page page) override;
    void requestClose() override;
    int pageIndex() const override;
    bool isChecked(const char* checkBox) const override;
    using QWidget::setEnabled;
    void setEnabled(const char* control, bool on) override;
    void setText(const char* control, const std::string& text) override;
    void placeOnScreen() override;
    void restore() override;
    void bringToFront() override;
    void hideToTray() override;
    void minimize() override;
    bool canMinimize() const override;
    void terminate() override;
    window::CardsPane* cardsPane() override;

    // window::CardsPane: the cards window while it is open.
    void closeDeck() override;
    void openDeck() override;
    void reloadCards() override;
    void showStatus(const std::string& text) override;

    // CardsHost: the cards window shares this window's connection.
    Prompts& prompts() override { return *m_prompts; }
    database::CardDatabase& cardDatabase() override { return m_form->cardDatabase(); }
    QString connectedPath() const override { return QString::fromStdString(m_form->connectedPath()); }
    // Steps 2 to 7 of connecting (Button1Click) for the file at `path`; throws where a step fails.
    void connectDatabase(const QString& path) override;
    void cardChanged(qint64 id) override;
    void cardRemoved(qint64 id) override;
    void cardRestored(qint64 id) override;
    void followDeck() override;
    // Opens the cards window (on `path` when given, connecting the review to it first).
    void showCards(const QString& path = {});
    CardsWindow* cardsWindow() const { return m_cards; }
    review::Review& review() { return m_form->review(); }
    // What Exit does; by default it ends the application's event loops.
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }

    // The notebook and its pages.
    QStackedWidget* Panel;
    QWidget* PageDefault;
    QWidget* PageWord;
    QWidget* PageMean;
    // Page "Default".
    QLabel* Label9;
    QLabel* DBText4;
    QLabel* Count;
    QLabel* IDB;
    QLabel* Label1;
    QLabel* cyclet;
    QLabel* Label7;
    QLabel* Label2;
    QLabel* numberc;
    QLabel* Label6;
    QLabel* CycleP;
    QLabel* Label8;
    QCheckBox* speed;
    QCheckBox* ViewF;
    QPushButton* Button1;
    QPushButton* Button6;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button3;
    // Page "Word".
    QLabel* Label10;
    QLabel* DBText5;
    QLabel* DBText1;
    QLabel* Label3;
    QPushButton* Button2;
    // Page "Mean".
    QLabel* DBText3;
    QLabel* Label4;
    MemoBox* DBMemo4;
    QLabel* Label11;
    MemoBox* DBMemo2;
    QLabel* Label12;
    MemoBox* DBMemo3;
    QLabel* Label5;
    MemoBox* DBMemo1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    // Hidden parts.
    QLineEdit* SQLM;
    QLineEdit* Payam;
    PeriodicTimer* Timer;
    PeriodicTimer* Timer1;
    CoolTrayIcon* CoolTrayIcon1;
    QMenu* PopupMenu1;
    QAction* Show1;
    QAction* Cards1;
    QAction* Exit1;

public slots:
    void FormShow();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void Show1Click();
    void Cards1Click();
    void CoolTrayIcon1DblClick();
    void CoolTrayIcon1BalloonHintClick();
    void Exit1Click();
    void TimerTimer();
    void Timer1Timer();

protected:
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPanel();
    void buildPageDefault();
    void buildPageWord();
    void buildPageMean();
    void buildTray();
    void setTabOrder();
    QWidget* control(const char* name) const;
    QMargins frameMargins() const;
    void checkFrame();

    std::unique_ptr<Prompts> m_prompts;
    std::function<void()> m_terminate;
    bool m_shown = false;
    bool m_terminating = false;
    // The desktop's frame around the window when it was last sized and centred; none before the first showing.
    std::optional<QSize> m_placedFrame;
    // Where the inside of the window was put then, and when.
    QPoint m_placedAt;
    QElapsedTimer m_placedClock;
    // The cards window while it is open.
    QPointer<CardsWindow> m_cards;
    // The controls by their names, found once.
    mutable QHash<QString, QWidget*> m_controls;
    std::unique_ptr<WindowPrompts> m_windowPrompts;
    std::unique_ptr<WindowTray> m_windowTray;
    // The behaviour; made last, once every control exists.
    std::unique_ptr<window::TForm1> m_form;
};

} // namespace varzelun::shell
