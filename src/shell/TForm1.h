// The main window `TForm1`: a small right-to-left dialog with the notebook `Panel` and its pages
// "Default" (settings and commands), "Word" (the question) and "Mean" (the answer), and the parts it
// owns for the whole run: the card database, the review logic, the timers `Timer` and `Timer1`, the
// tray icon `CoolTrayIcon1` with `PopupMenu1` and `ImageList1`.
//
// Every control carries its name as Qt object name. Handlers are named after the control and the
// event; each runs inside the error guard (ErrorGuard.h). A close request of any kind hides the window
// to the tray (minimises it when the desktop has no tray); only Exit ends the program.
//
// Tests build the window with their own Prompts, TrayBackend and TimerClock, and replace the way the
// program ends.
#pragma once

#include "BoundControls.h"
#include "CardsWindow.h"
#include "CoolTrayIcon.h"
#include "PeriodicTimer.h"
#include "Prompts.h"

#include "database/CardDatabase.h"
#include "review/Review.h"

#include <QElapsedTimer>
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

class TForm1 final : public QWidget, public review::ReviewWindow, public CardsHost {
    Q_OBJECT

public:
    // The timers and the tray's cycling run on `clock`, which outlives the window.
    TForm1(std::unique_ptr<Prompts> prompts, std::unique_ptr<TrayBackend> trayBackend, QWidget* parent = nullptr,
           TimerClock& clock = systemClock());
    ~TForm1() override;

    // review::ReviewWindow
    void showPage(review::Page page) override;
    void requestClose() override;

    int pageIndex() const;
    // CardsHost: the cards window shares this window's connection.
    Prompts& prompts() override { return *m_prompts; }
    database::CardDatabase& cardDatabase() override { return *m_database; }
    QString connectedPath() const override { return m_connectedPath; }
    // Steps 2 to 7 of connecting (Button1Click) for the file at `path`; throws where a step fails.
    void connectDatabase(const QString& path) override;
    void cardChanged(qint64 id) override;
    void cardRemoved(qint64 id) override;
    void cardRestored(qint64 id) override;
    void followDeck() override;
    // Opens the cards window (on `path` when given, connecting the review to it first).
    void showCards(const QString& path = {});
    CardsWindow* cardsWindow() const { return m_cards; }
    review::Review& review() { return m_review; }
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
    void buildPageDefault();
    void buildPageWord();
    void buildPageMean();
    void buildTray();
    void bindControls();
    void setTabOrder();
    void guarded(const std::function<void()>& body);
    void restoreApplication();
    void showCounter();
    void placeOnScreen();
    QMargins frameMargins() const;
    void checkFrame();
    // Tells the user, once per switch, that the engine went on with another copy of the deck put at
    // its path (by a write or a reload, whichever came first).
    void tellReplacedDeck();

    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<database::CardDatabase> m_database;
    review::Review m_review;
    review::MessagePicker m_picker;
    BoundControls m_bound;
    std::function<void()> m_terminate;
    bool m_shown = false;
    bool m_terminating = false;
    // The desktop's frame around the window when it was last sized and centred; none before the first showing.
    std::optional<QSize> m_placedFrame;
    // Where the inside of the window was put then, and when.
    QPoint m_placedAt;
    QElapsedTimer m_placedClock;
    // The deck connected last, and the cards window while it is open.
    QString m_connectedPath;
    QPointer<CardsWindow> m_cards;
    // The connection's file generation the user was last told of.
    std::uint64_t m_toldGeneration = 0;
};

} // namespace varzelun::shell
