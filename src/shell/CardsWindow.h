// The cards window: the deck the review has connected as a table to browse, search and edit (see
// CardsModel), with Import... and Export... of word lists, and, while no deck is connected, the way
// to open or make one. Right to left and in Persian, like the review window: its texts are English
// in the code and Persian from the program's catalogue (QtTranslations.h); a refusal is told in
// Persian with the deck's file name, the engine's message behind "Details..." (Refusal.h). Its size
// and column widths are kept in the user's settings.
//
// It shares the review's connection (CardsHost): it reads the cards through the connection's engine,
// opening a deck connects the review to it as "اتصال به بانك" does, and each write is told to the
// host so that the review shows the card as it now is. The host calls closeDeck() before its
// connection goes down and openDeck() once it is up again.
//
// Beside the table the card pane (CardPane) shows the current card whole, to read and correct (Ctrl+Enter
// writes it, Escape drops the edits); the place of the pane and its width are kept with the window's size.
//
// Keys: F6 from the table into the pane and back, Ctrl+F search, Down or Tab from the search into the table, Ctrl+N new
// card, Enter writes the row, Escape drops its edits, Delete removes the selected cards, Ctrl+Z undoes (the edits of
// the row being edited, else the last step: an edit, a new card, a removal, an import), Ctrl+Shift+Z and Ctrl+Y redo,
// Ctrl+I import, Ctrl+Shift+E export, Ctrl+W closes.
//
// The window, its table and the card edits are in CardsWindow.cpp; following the deck's file and the
// commands on whole files (Open, New, Import, Export) in CardsWindowFiles.cpp.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTimer;

namespace varzelun::database {
class CardDatabase;
}

namespace varzelun::shell {

class CardPane;
class CardsModel;
class Prompts;
struct Refusal;

class CardsHost {
public:
    virtual ~CardsHost() = default;
    virtual Prompts& prompts() = 0;
    virtual database::CardDatabase& cardDatabase() = 0;
    // The deck the review has connected, empty when none.
    virtual QString connectedPath() const = 0;
    // Connects the review to `path` as "اتصال به بانك" does; throws when that fails.
    virtual void connectDatabase(const QString& path) = 0;
    virtual void cardChanged(qint64 id) = 0;
    virtual void cardRemoved(qint64 id) = 0;
    virtual void cardRestored(qint64 id) = 0;
    // Before the window reads the deck again: goes on with the file now at the deck's path when
    // another program put another copy there (Connection::followPath), and tells the user once.
    // Throws as followPath does.
    virtual void followDeck() = 0;
};

class CardsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit CardsWindow(CardsHost& host, QWidget* parent = nullptr);
    ~CardsWindow() override;

    // Shows the host's connected deck, or the empty state when none.
    void openDeck();
    // Lets go of the deck before the host's connection goes down.
    void closeDeck();
    CardsModel* model() const { return m_model.get(); }

    QStackedWidget* pages;
    QLabel* emptyText;
    QPushButton* openButton;
    QPushButton* newButton;
    QLineEdit* search;
    QComboBox* filter; // all cards, those due in the next batch, or those of repeated words
    QLabel* count;
    QSplitter* splitter; // the table and beside it the card pane
    QTableView* table;
    CardPane* pane;
    QLabel* status;
    // Beside the status line while it tells a refusal: the engine's own message.
    QPushButton* detailsButton;
    QPushButton* addButton;
    QPushButton* removeButton;
    QPushButton* undoButton;
    QPushButton* redoButton;
    QPushButton* importButton;
    QPushButton* exportButton;

public slots:
    void openClicked();
    void newClicked();
    void newCardClicked();
    void removeClicked();
    void undoClicked();
    void redoClicked();
    void importClicked();
    void exportClicked();
    void detailsClicked();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void guarded(const std::function<void()>& body);
    // The deck the window shows, else the one the review has connected.
    QString deckPath() const;
    void showRefusal(const Refusal& refusal);
    void showStatus(const QString& text);
    void saveSettings();
    void buildEmptyPage();
    void buildCardsPage();
    void addShortcut(const QKeySequence& keys, void (CardsWindow::*slot)());
    void showCount();
    void filterChosen(int choice);
    // Shows the current card in the pane, or how many cards are selected.
    void showInPane();
    // F6: from the table into the pane's first field, and back.
    void switchPane();
    // Enables Undo and Redo when they have something to do, and names it in their tool tips.
    void showHistory();
    void focusTable();
    // Whether an editor of a cell is open.
    bool editing() const;
    void writeLeftRow(int row);
    void rememberCurrent();
    void restoreCurrent();
    void fileChanged();
    void folderChanged();
    void watchDeck();
    void reloadWhenIdle();
    QString folder() const;

    CardsHost& m_host;
    std::unique_ptr<CardsModel> m_model;
    QFileSystemWatcher* m_watcher;
    QTimer* m_reloadTimer;
    // The current cell before the table was read again: the card (nullopt: the blank row) and column.
    std::optional<std::int64_t> m_currentId;
    bool m_currentBlank = false;
    bool m_searching = false; // a new search text is being applied: the table starts again at its top
    int m_currentColumn = 0;
    QString m_statusDetail; // the engine's message behind the status line's refusal
};

} // namespace varzelun::shell
