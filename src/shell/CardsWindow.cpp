/*
 * Shows the cards of the deck the host is connected to, in a window with two pages: one that
 * offers to open or make a deck, and one with search, filter, table, side pane and buttons.
 * openDeck() makes a CardsModel for the deck, gives it to the table and the pane and connects its
 * signals; closeDeck() takes it all apart again, and the slots check for a model before they use
 * it. Edits wait in the model until submit(), and its signals then refresh the count, the history
 * buttons, the pane and the status line and pass changed cards on to the host. The current card is
 * remembered before a model reset and looked up by its ID afterwards. Work on the deck started by
 * the user mostly runs inside guarded(), which turns exceptions into a message box.
 */
#include "CardsWindow.h"
#include "CardCellDelegate.h"
#include "CardPane.h"

#include "CardsModel.h"
#include "ErrorGuard.h"
#include "Fonts.h"
#include "Prompts.h"
#include "Refusal.h"

#include "database/CardDatabase.h"
#include "review/IntegerConversion.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace varzelun::shell {

namespace {

// Starting the single-shot timer again begins the wait anew, so signals that come less than 250 ms
// apart lead to one reload, after the last of them.
constexpr int ReloadDelayMs = 250;
// The keys under which the window's state is stored between runs; with a renamed key the stored
// value is no longer found and the built-in sizes apply.
constexpr const char* GeometryKey = "cards/geometry";
constexpr const char* ColumnsKey = "cards/columns";
constexpr const char* SplitterKey = "cards/pane";
constexpr const char* NumberCartColumn = "NumberCart";

// The button belongs to `parent`. The accessible name is separate from the caption so that a short
// caption such as "Remove" can be announced with what it acts on.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& accessible) {
    auto* result = new QPushButton(caption, parent);
    result->setObjectName(QString::fromLatin1(name));
    result->setAccessibleName(accessible);
    return result;
}

// Made anew for each use, with the same organization and application name, so that reading and
// writing meet the same store.
QSettings settings() {
    return QSettings(QStringLiteral("varzelun"), QStringLiteral("varzelun"));
}

// The table, whose Tab and Shift+Tab pass over the due positions, which cannot be edited, as from one
// card's last field to the next card's word. The columns are not moved, so logical is visual order.
class CardsTable final : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // Lets the table work out the move first and corrects it only when it lands on the due
    // position column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const QModelIndex next = QTableView::moveCursor(action, modifiers);
        if (model() == nullptr || !next.isValid() || next.column() != CardsModel::DuePositionColumn)
            return next;
        // From the last field of row 3 the table proposes the due position of row 3, and this
        // gives column 0 of row 4. In the last row the cursor stays where it is.
        if (action == MoveNext)
            return next.row() + 1 < model()->rowCount() ? model()->index(next.row() + 1, 0) : currentIndex();
        // Going back from the word of row 3, the table proposes the due position of row 2, and
        // this gives the last field of row 2.
        if (action == MovePrevious)
            return model()->index(next.row(), CardsModel::DuePositionColumn - 1);
        // Other moves, such as the arrow keys, may stop on a due position.
        return next;
    }
};

} // namespace

// The pages are built before the stored state is restored at the end, because the splitter is made
// in buildCardsPage(). No deck is opened here; that is left to openDeck().
CardsWindow::CardsWindow(CardsHost& host, QWidget* parent) : QWidget(parent, Qt::Window), m_host(host) {
    setObjectName(QStringLiteral("CardsWindow"));
    // Closing hides the window without destroying it, so the object and its model outlive a close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(tr("Cards - %1").arg(QString::fromLatin1(ApplicationTitle)));
    setLayoutDirection(Qt::RightToLeft);
    setFont(tahoma(13));
    setAccessibleName(windowTitle());

    auto* layout = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages);
    // The order of these two calls fixes the page numbers: 0 is the empty page and 1 the cards
    // page, which setCurrentIndex() and the Ctrl+F check rely on.
    buildEmptyPage();
    buildCardsPage();

    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &CardsWindow::fileChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &CardsWindow::folderChanged);
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(ReloadDelayMs);
    connect(m_reloadTimer, &QTimer::timeout, this, &CardsWindow::reloadWhenIdle);

    // Without a slot, addShortcut() connects its own action, which moves the focus to the search
    // box.
    addShortcut(QKeySequence(QStringLiteral("Ctrl+F")), nullptr);
    addShortcut(QKeySequence(QStringLiteral("Ctrl+N")), &CardsWindow::newCardClicked);
    addShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), &CardsWindow::undoClicked);
    addShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), &CardsWindow::redoClicked);
    addShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), &CardsWindow::redoClicked);
    addShortcut(QKeySequence(QStringLiteral("F6")), &CardsWindow::switchPane);
    addShortcut(QKeySequence(QStringLiteral("Ctrl+I")), &CardsWindow::importClicked);
    addShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")), &CardsWindow::exportClicked);
    auto* closing = new QAction(this);
    closing->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    connect(closing, &QAction::triggered, this, &QWidget::close);
    addAction(closing);

    // The size for a first opening. restoreGeometry() and restoreState() change nothing when given
    // an empty array, so this size and the splitter's sizes stay when nothing is stored.
    resize(1000, 600);
    const QSettings stored = settings();
    restoreGeometry(stored.value(QString::fromLatin1(GeometryKey)).toByteArray());
    splitter->restoreState(stored.value(QString::fromLatin1(SplitterKey)).toByteArray());
}

// The program may end with the window open (Exit in the tray menu): its size is kept then too.
CardsWindow::~CardsWindow() {
    // The widgets still exist here: the children of a QWidget are deleted by its base destructor,
    // after this body.
    saveSettings();
}

void CardsWindow::saveSettings() {
    QSettings stored = settings();
    stored.setValue(QString::fromLatin1(GeometryKey), saveGeometry());
    stored.setValue(QString::fromLatin1(SplitterKey), splitter->saveState());
    // Without a model the header has no columns, and storing its state would overwrite the widths
    // kept from the last open deck.
    if (m_model)
        stored.setValue(QString::fromLatin1(ColumnsKey), table->horizontalHeader()->saveState());
}

// A failure is told in Persian, naming the deck by its file name, with the engine's message (as the
// error box of the review window would show it) behind the box's details button.
void CardsWindow::guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& failure) {
        const Refusal refusal = Refusal::of(QString::fromUtf8(failure.what()), deckPath());
        // Showing the box runs inside guard() as well, so an exception thrown while it is shown
        // does not leave this handler unattended.
        guard(m_host.prompts(), this, [&] {
            m_host.prompts().showDetailedError(this, QString::fromLatin1(ApplicationTitle), refusal.text,
                                               errorBoxText(refusal.detail));
        });
    } catch (...) {
        // Throws again the exception still being handled, which is possible because the lambda
        // runs within this catch block; guard() then meets it with its own type.
        guard(m_host.prompts(), this, [] { throw; });
    }
}

// The model's path comes first, so that a failure names the deck on screen as long as there is
// one; the host's path serves while a deck is being opened or none is.
QString CardsWindow::deckPath() const {
    return m_model ? m_model->path() : m_host.connectedPath();
}

// Keeps the detail apart from the text, for detailsClicked() to show later; the button appears
// only when there is a detail.
void CardsWindow::showRefusal(const Refusal& refusal) {
    status->setText(refusal.text);
    status->setToolTip(refusal.detail);
    m_statusDetail = refusal.detail;
    detailsButton->setVisible(!refusal.detail.isEmpty());
}

// Clears the detail along with the text, so that the button cannot open the detail of an earlier
// refusal under a new message. An empty text clears the line.
void CardsWindow::showStatus(const QString& text) {
    status->setText(text);
    status->setToolTip(QString());
    m_statusDetail.clear();
    detailsButton->hide();
}

void CardsWindow::detailsClicked() {
    if (m_statusDetail.isEmpty())
        return;
    guard(m_host.prompts(), this, [&] {
        m_host.prompts().showDetailedError(this, QString::fromLatin1(ApplicationTitle), status->text(),
                                           errorBoxText(m_statusDetail));
    });
}

void CardsWindow::addShortcut(const QKeySequence& keys, void (CardsWindow::*slot)()) {
    auto* action = new QAction(this);
    action->setShortcut(keys);
    // The shortcut works wherever the focus is in this window, for example in the search box, but
    // not in other windows.
    action->setShortcutContext(Qt::WindowShortcut);
    if (slot == nullptr) {
        connect(action, &QAction::triggered, this, [this] {
            // The search box is on page 1; with the empty page shown the shortcut does nothing.
            if (pages->currentIndex() == 1) {
                search->setFocus(Qt::ShortcutFocusReason);
                search->selectAll();
            }
        });
    } else {
        connect(action, &QAction::triggered, this, slot);
    }
    // The action has no menu or button, so it must be added to the window for its shortcut to take
    // effect.
    addAction(action);
}

void CardsWindow::buildEmptyPage() {
    // Made without a parent: the stacked widget takes ownership when the page is added at the end.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("emptyPage"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    emptyText = new QLabel(tr("No card database is open. Open one or make a new one."), page);
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    layout->addWidget(emptyText);
    auto* row = new QHBoxLayout;
    row->addStretch();
    openButton = button(page, "openButton", tr("Open card database..."), tr("Open card database..."));
    newButton = button(page, "newButton", tr("New card database..."), tr("New card database..."));
    row->addWidget(openButton);
    row->addWidget(newButton);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(openButton, &QPushButton::clicked, this, &CardsWindow::openClicked);
    connect(newButton, &QPushButton::clicked, this, &CardsWindow::newClicked);
    pages->addWidget(page);
}

void CardsWindow::buildCardsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("cardsPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    auto* searchLabel = new QLabel(tr("Search:"), page);
    search = new QLineEdit(page);
    search->setObjectName(QStringLiteral("search"));
    search->setAccessibleName(tr("Search the cards"));
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(tr("A word or part of a meaning"));
    searchLabel->setBuddy(search);
    // eventFilter() takes Down and Tab from this box to lead into the table.
    search->installEventFilter(this);
    filter = new QComboBox(page);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setAccessibleName(tr("Cards shown"));
    // The order of the items matters: filterChosen() tests for 1 (due) and 2 (repeated words) and
    // sets the box by the same numbers.
    filter->addItem(tr("All cards"));
    filter->addItem(tr("Due in the next batch"));
    filter->addItem(tr("Repeated words"));
    filter->view()->setAccessibleName(filter->accessibleName());
    // Connected after the items are added, because the first addItem() makes index 0 current and
    // emits this signal; filterChosen() would then call showCount() before the count label below
    // exists.
    connect(filter, &QComboBox::currentIndexChanged, this, &CardsWindow::filterChosen);
    count = new QLabel(page);
    count->setObjectName(QStringLiteral("count"));
    count->setAccessibleName(tr("Number of cards"));
    top->addWidget(searchLabel);
    top->addWidget(search, 1);
    top->addWidget(filter);
    top->addWidget(count);
    layout->addLayout(top);

    splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(true);
    table = new CardsTable(splitter);
    table->setObjectName(QStringLiteral("table"));
    table->setAccessibleName(tr("Cards table"));
    // A single click selects without opening an editor; a double click, the platform's edit key or
    // typing opens one.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setWordWrap(false);
    table->setItemDelegate(new CardCellDelegate(table));
    table->setTabKeyNavigation(true);
    // Rows have one fixed height, the font's height plus 8 pixels, so they are not measured by
    // their contents.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    // The last column takes the width the others leave, so that the table fills the window.
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSectionsClickable(true);
    table->installEventFilter(this);
    // Connected here, before openDeck() turns sorting on and the table connects its own sort to
    // this signal. Slots run in the order they were connected, so the current card is remembered
    // before the rows move.
    connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int, Qt::SortOrder) { rememberCurrent(); });
    pane = new CardPane(splitter);
    splitter->addWidget(table);
    splitter->addWidget(pane);
    // When the window grows, the table gets three parts of the extra width and the pane one.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({700, 300});
    // The pane edits through the same model as the table, so its commit writes whichever row is
    // being edited.
    connect(pane, &CardPane::commitRequested, this, [this] {
        guarded([&] {
            if (m_model)
                m_model->submit();
        });
    });
    connect(pane, &CardPane::dropRequested, this, [this] {
        // The edits are dropped only if they belong to the row the pane shows; otherwise edits
        // made in another row would be lost.
        if (m_model && m_model->editedRow() >= 0 && m_model->editedRow() == pane->row())
            m_model->revert();
    });
    layout->addWidget(splitter, 1);

    status = new QLabel(page);
    status->setObjectName(QStringLiteral("status"));
    status->setAccessibleName(tr("Message"));
    // Messages can contain a file name or text from the engine; as plain text, characters such as
    // < are shown as they are and not read as markup.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    detailsButton = button(page, "detailsButton", tr("Details..."), tr("The details of the message"));
    detailsButton->setFocusPolicy(Qt::TabFocus);
    detailsButton->hide();
    connect(detailsButton, &QPushButton::clicked, this, &CardsWindow::detailsClicked);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(status, 1);
    statusRow->addWidget(detailsButton, 0, Qt::AlignTop);
    layout->addLayout(statusRow);

    auto* buttons = new QHBoxLayout;
    addButton = button(page, "addButton", tr("New card"), tr("New card"));
    removeButton = button(page, "removeButton", tr("Remove"), tr("Remove the selected cards"));
    undoButton = button(page, "undoButton", tr("Undo"), tr("Undo the last change"));
    redoButton = button(page, "redoButton", tr("Redo"), tr("Redo the last undone change"));
    importButton = button(page, "importButton", tr("Import..."), tr("Import cards from CSV"));
    exportButton = button(page, "exportButton", tr("Export..."), tr("Write the cards to CSV"));
    auto* openOther = button(page, "openOther", tr("Open card database..."), tr("Open card database..."));
    auto* newOther = button(page, "newOther", tr("New card database..."), tr("New card database..."));
    for (QPushButton* control : {addButton, removeButton, undoButton, redoButton, importButton, exportButton}) {
        // These buttons take the focus by Tab but not by a click, so a click leaves it in the
        // table or in an open cell editor.
        control->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(control);
    }
    buttons->addStretch();
    buttons->addWidget(openOther);
    buttons->addWidget(newOther);
    layout->addLayout(buttons);
    connect(addButton, &QPushButton::clicked, this, &CardsWindow::newCardClicked);
    connect(removeButton, &QPushButton::clicked, this, &CardsWindow::removeClicked);
    connect(undoButton, &QPushButton::clicked, this, &CardsWindow::undoClicked);
    connect(redoButton, &QPushButton::clicked, this, &CardsWindow::redoClicked);
    connect(importButton, &QPushButton::clicked, this, &CardsWindow::importClicked);
    connect(exportButton, &QPushButton::clicked, this, &CardsWindow::exportClicked);
    connect(openOther, &QPushButton::clicked, this, &CardsWindow::openClicked);
    connect(newOther, &QPushButton::clicked, this, &CardsWindow::newClicked);
    // Runs at every change of the text, so each typed letter searches again.
    connect(search, &QLineEdit::textChanged, this, [this](const QString& query) {
        guarded([&] {
            if (!m_model)
                return;
            // Tells restoreCurrent(), which runs during the model reset that the search causes, to
            // go to the first match. The scope guard clears the flag even when setSearch() throws.
            m_searching = true;
            const auto done = qScopeGuard([this] { m_searching = false; });
            m_model->setSearch(query);
        });
    });
    pages->addWidget(page);
}

// The order matters: the earlier deck is closed first, the table gets its model before the header
// is restored and the selection model is connected, and the first cell is made current last, when
// the slots are in place.
void CardsWindow::openDeck() {
    closeDeck();
    const QString path = m_host.connectedPath();
    if (path.isEmpty()) {
        pages->setCurrentIndex(0);
        setWindowTitle(tr("Cards - %1").arg(QString::fromLatin1(ApplicationTitle)));
        return;
    }
    database::CardDatabase& db = m_host.cardDatabase();
    m_model = std::make_unique<CardsModel>(db.ADOC.engine(), path);
    table->setModel(m_model.get());
    // Widths for a first opening; the user's own come from the settings.
    constexpr std::array<int, CardFieldCount + 1> widths = {130, 190, 140, 150, 150, 70, 100};
    for (std::size_t column = 0; column < widths.size(); ++column)
        table->setColumnWidth(static_cast<int>(column), widths[column]);
    const QSettings stored = settings();
    // Widths kept by a version with other columns do not fit these: the widths above stay then.
    QHeaderView* header = table->horizontalHeader();
    // The state to go back to: restoreState() may already have changed the columns when the count
    // shows that the stored state does not fit.
    const QByteArray fresh = header->saveState();
    if (!header->restoreState(stored.value(QString::fromLatin1(ColumnsKey)).toByteArray()) ||
        header->count() != m_model->columnCount())
        header->restoreState(fresh);
    // Kept states of older versions did not stretch it.
    table->horizontalHeader()->setStretchLastSection(true);
    // No header is cut, whatever widths were kept (from a time of shorter titles, say).
    for (int column = 0; column < static_cast<int>(CardFieldCount); ++column) {
        // A kept width of 40 with a title that needs 64 becomes 64, while a width of 190 stays.
        // The due position is left out, as the last column stretches.
        const int needed = table->horizontalHeader()->sectionSizeHint(column);
        if (table->columnWidth(column) < needed)
            table->setColumnWidth(column, needed);
    }
    // Shown in the order of the cards' IDs until the user sorts by a column.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's indicator, so the indicator must be set to
    // -1 before this line.
    table->setSortingEnabled(true);
    // The table loses its current index at a reset, so the position is read before it and set
    // again after it. The table connected to modelReset earlier, in setModel(), so its own reset
    // is done when restoreCurrent() runs.
    connect(m_model.get(), &QAbstractItemModel::modelAboutToBeReset, this, &CardsWindow::rememberCurrent);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &CardsWindow::restoreCurrent);
    connect(m_model.get(), &CardsModel::cardsRead, this, &CardsWindow::showCount);
    connect(m_model.get(), &CardsModel::historyChanged, this, &CardsWindow::showHistory);
    connect(m_model.get(), &CardsModel::modelReset, this, &CardsWindow::showHistory);
    // A typed edit has to refresh the buttons as well, since it makes Undo mean dropping the row's
    // edits and disables Redo.
    connect(m_model.get(), &CardsModel::dataChanged, this, &CardsWindow::showHistory);
    // The overload without arguments keeps the interval set in the constructor. A stale file found
    // while rows are being read is thus handled later, not in the middle of painting.
    connect(m_model.get(), &CardsModel::staleFound, m_reloadTimer, qOverload<>(&QTimer::start));
    connect(m_model.get(), &CardsModel::writeFailed, this, [this] {
        showRefusal(m_model->refusal());
        // Brings the refused row back as the current one, in the column the user was in; without a
        // current cell the column is -1 and becomes 0.
        if (m_model->errorRow() >= 0)
            table->setCurrentIndex(m_model->index(m_model->errorRow(), std::max(0, table->currentIndex().column())));
        pane->refresh();
    });
    pane->setModel(m_model.get());
    connect(m_model.get(), &QAbstractItemModel::dataChanged, pane, &CardPane::refresh);
    // Connected after restoreCurrent(), so the pane is filled when the current row has already
    // been set again.
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &CardsWindow::showInPane);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CardsWindow::showInPane);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &CardsWindow::showInPane);
    // A successful write also clears the message of an earlier refusal before the host is told.
    connect(m_model.get(), &CardsModel::cardChanged, this, [this](qint64 id) {
        showStatus({});
        m_host.cardChanged(id);
    });
    connect(m_model.get(), &CardsModel::cardRemoved, this, [this](qint64 id) {
        showStatus({});
        m_host.cardRemoved(id);
    });
    connect(m_model.get(), &CardsModel::cardRestored, this, [this](qint64 id) {
        showStatus({});
        m_host.cardRestored(id);
        // The card that undo or redo brought back becomes current, provided the rows shown now
        // include it.
        if (const auto row = m_model->rowOf(id))
            table->setCurrentIndex(m_model->index(*row, 0));
    });
    // The selection model is made anew by setModel(), so these connections are needed for each
    // deck. The write is put off with a zero timer because submit() can reset the model, which
    // must not happen while the table is still changing its current row.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (m_model && previous.isValid() && current.row() != previous.row() &&
                    m_model->editedRow() == previous.row())
                    QTimer::singleShot(0, this, [this, row = previous.row()] { writeLeftRow(row); });
            });
    m_watcher->addPath(path);
    showStatus({});
    // The new model has no search and no filter yet. Blocking the signals resets the two boxes
    // without making it read the cards again.
    search->blockSignals(true);
    search->clear();
    search->blockSignals(false);
    filter->blockSignals(true);
    filter->setCurrentIndex(0);
    filter->blockSignals(false);
    setWindowTitle(tr("%1 - Cards - %2").arg(QFileInfo(path).fileName(), QString::fromLatin1(ApplicationTitle)));
    showCount();
    showHistory();
    pages->setCurrentIndex(1);
    // Row 0 exists even in an empty deck, where it is the blank row.
    table->setCurrentIndex(m_model->index(0, 0));
    table->setFocus();
}

void CardsWindow::closeDeck() {
    if (!m_model)
        return;
    // Edits being made go to the deck they were made in (a refusal is shown, and they are dropped).
    if (m_model->editedRow() >= 0)
        m_model->submit();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    // removePaths() prints a warning when it gets an empty list.
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    // The pane and the table let go of the model before it is destroyed, as they hold plain
    // pointers to it.
    pane->setModel(nullptr);
    table->setModel(nullptr);
    m_model.reset();
    pages->setCurrentIndex(0);
}

void CardsWindow::showCount() {
    if (!m_model) {
        count->clear();
        return;
    }
    // The form depends on whether something narrows the cards, not on the numbers: with 120 cards
    // and 7 matches it reads "7 of 120 cards", and a search that finds them all still reads "120
    // of 120 cards".
    if (search->text().isEmpty() && !m_model->dueLimit() && !m_model->showsRepeatedWords())
        count->setText(tr("%n card(s)", nullptr, static_cast<int>(m_model->total())));
    else
        count->setText(tr("%1 of %2 cards").arg(m_model->matches()).arg(m_model->total()));
}

// The next batch is as long as the review's: NumberCart of the deck's settings, at least one card
// (a batch of one or less ends at its first answer). The repeated words are found anew each time
// they are chosen; a card corrected or added meanwhile stays in view until another filter is.
void CardsWindow::filterChosen(int choice) {
    guarded([&] {
        if (!m_model)
            return;
        // However this ends, by a refusal, an exception or success, the box is set to what the
        // model really shows. Its signal is blocked so that setting it does not call this slot
        // again.
        const auto restore = qScopeGuard([this] {
            const QSignalBlocker blocked(filter);
            filter->setCurrentIndex(!m_model ? 0 : m_model->showsRepeatedWords() ? 2 : m_model->dueLimit() ? 1 : 0);
        });
        std::optional<std::size_t> limit;
        if (choice == 1) {
            // A setting of 20 gives 20, while 0 or -3 gives 1; a negative number converted to
            // size_t would otherwise become a huge limit.
            const std::int32_t batch = review::strToInt(m_host.cardDatabase().SetT.fieldText(NumberCartColumn));
            limit = static_cast<std::size_t>(std::max(batch, 1));
        }
        // Each step does nothing when the edits being made are refused; the box then shows what is.
        if (choice != 2 && m_model->showsRepeatedWords())
            m_model->showRepeatedWords(false);
        // Going from repeated words to the due cards, the repeated words are switched off above
        // and the limit is set here. If switching off was refused, the limit is left alone.
        if (!m_model->showsRepeatedWords())
            m_model->setDueLimit(limit);
        // Going from the due cards to repeated words, the line above has lifted the limit, as
        // `limit` is empty for choice 2. If that was refused, the repeated words are not turned
        // on, so the two filters are not combined.
        if (choice == 2 && !m_model->dueLimit())
            m_model->showRepeatedWords(true);
    });
    showCount();
}

void CardsWindow::switchPane() {
    if (!m_model)
        return;
    // With the focus anywhere inside the pane F6 returns to the table; otherwise it goes to the
    // pane's first text.
    if (pane->isAncestorOf(QApplication::focusWidget())) {
        table->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    // On another page of the pane, or with the pane disabled, the focus stays where it is.
    if (pane->pages->currentIndex() == 0 && pane->isEnabled())
        pane->texts[0]->setFocus(Qt::ShortcutFocusReason);
}

void CardsWindow::showInPane() {
    if (!m_model) {
        pane->showRow(-1);
        return;
    }
    // The rows selected, from the selection's ranges (a row may lie in several, one for each run of
    // its columns), without a list of every row.
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : table->selectionModel()->selection())
        spans.emplace_back(range.top(), range.bottom());
    // Sorted by first row, so that a single pass with the last counted row is enough to leave out
    // overlaps.
    std::sort(spans.begin(), spans.end());
    int selected = 0;
    int counted = -1; // the last row counted
    for (const auto& [top, bottom] : spans) {
        if (bottom > counted) {
            // For the ranges 2-5, 2-5 and 4-7 the first adds 4 rows, the second is skipped, and
            // the third starts at 6 and adds 2, which gives the 6 rows from 2 to 7.
            selected += bottom - std::max(top, counted + 1) + 1;
            counted = bottom;
        }
    }
    // With one row selected or none, the pane follows the current row, and -1 tells it that there
    // is none.
    if (selected > 1)
        pane->showSelection(selected);
    else
        pane->showRow(table->currentIndex().isValid() ? table->currentIndex().row() : -1);
}

bool CardsWindow::editing() const {
    const QWidget* focus = QApplication::focusWidget();
    // An open cell editor is a widget inside the table that has the focus; the focus on the table
    // itself does not count as editing.
    return focus != nullptr && focus != table && table->isAncestorOf(focus);
}

void CardsWindow::focusTable() {
    table->setFocus(Qt::TabFocusReason);
    // Goes to the first row and not to the earlier current one, so that Down in the search box
    // leads to the first match.
    if (m_model)
        table->setCurrentIndex(m_model->index(0, 0));
}

// A changed card keeps its row, so its write may happen while an editor is open on the row the user
// went to; a new card moves rows, so it waits until no editor is open (setData writes it before
// any edit of another row).
void CardsWindow::writeLeftRow(int row) {
    guarded([&] {
        // Checked again because this runs later, from the event loop: by then the edits may have
        // been written or dropped, or the deck closed.
        if (m_model && m_model->editedRow() == row && (!m_model->isBlankRow(row) || !editing()))
            m_model->submit();
    });
}

void CardsWindow::rememberCurrent() {
    if (!m_model)
        return;
    const QModelIndex current = table->currentIndex();
    m_currentColumn = current.isValid() ? current.column() : 0;
    // The blank row is remembered by a flag of its own: it stands for no card, and its number
    // changes with the number of cards shown.
    m_currentBlank = current.isValid() && m_model->isBlankRow(current.row());
    m_currentId = current.isValid() ? m_model->cardId(current.row()) : std::nullopt;
}

void CardsWindow::restoreCurrent() {
    if (!m_model)
        return;
    if (m_searching) {
        // The matches of a new search are read from their first, whatever row was current before.
        table->setCurrentIndex(m_model->index(0, m_currentColumn));
        table->scrollToTop();
        return;
    }
    // Row 0 is used when there was no current cell, or when the remembered card has been removed
    // or is hidden by the filter.
    int row = 0;
    if (m_currentBlank)
        row = m_model->blankRow();
    else if (m_currentId)
        row = m_model->rowOf(*m_currentId).value_or(0);
    table->setCurrentIndex(m_model->index(row, m_currentColumn));
}

void CardsWindow::newCardClicked() {
    if (!m_model)
        return;
    const QModelIndex blank = m_model->index(m_model->blankRow(), 0);
    table->setFocus(Qt::ShortcutFocusReason);
    // If the row left here has unwritten edits, its write is queued by the handler in openDeck()
    // and runs after the editor below has opened.
    table->setCurrentIndex(blank);
    table->scrollTo(blank);
    table->edit(blank);
}

void CardsWindow::removeClicked() {
    guarded([&] {
        if (!m_model)
            return;
        std::vector<int> rows;
        // selectedRows() returns rows that are selected in all columns; when it yields no card,
        // the current row is used instead.
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            if (!m_model->isBlankRow(index.row()))
                rows.push_back(index.row());
        }
        if (rows.empty() && table->currentIndex().isValid() && !m_model->isBlankRow(table->currentIndex().row()))
            rows.push_back(table->currentIndex().row());
        if (rows.empty())
            return;
        std::sort(rows.begin(), rows.end());
        // The word, in column 0, is named for a single card; for several cards the number is
        // given.
        const QString question =
            rows.size() == 1 ? tr("Remove the card “%1”?").arg(m_model->index(rows.front(), 0).data().toString())
                             : tr("Remove %n card(s)?", nullptr, static_cast<int>(rows.size()));
        if (!m_host.prompts().confirm(this, QString::fromLatin1(ApplicationTitle), question))
            return;
        // A refusal needs no message here, as writeFailed has shown it. The notice comes after the
        // call because cardRemoved clears the status line.
        if (m_model->removeCards(rows) && !m_model->lastStepKept())
            showStatus(tr("The removal of %n card(s) cannot be undone: it is too large to keep.", nullptr,
                          static_cast<int>(rows.size())));
    });
}

void CardsWindow::undoClicked() {
    guarded([&] {
        if (!m_model)
            return;
        // Undo first drops unwritten edits and takes no step of the history; a second Ctrl+Z then
        // undoes the last written step.
        if (m_model->editedRow() >= 0) {
            m_model->revert();
            return;
        }
        m_model->undo();
    });
    // Outside guarded(), so the buttons are brought up to date even after a failure.
    showHistory();
}

void CardsWindow::redoClicked() {
    guarded([&] {
        // Edits being made are written first, as a new step; there is then nothing to redo.
        if (!m_model || !m_model->submit())
            return;
        m_model->redo();
    });
    showHistory();
}

void CardsWindow::showHistory() {
    // While a row has unwritten edits, Undo is enabled even with an empty history, since it drops
    // them, and Redo is disabled.
    const bool editedRow = m_model && m_model->editedRow() >= 0;
    const bool undo = m_model && (editedRow || m_model->canUndo());
    const bool redo = m_model && !editedRow && m_model->canRedo();
    undoButton->setEnabled(undo);
    redoButton->setEnabled(redo);
    undoButton->setToolTip(!undo       ? QString()
                           : editedRow ? tr("Undo the edits of this row (Ctrl+Z)")
                                       : tr("Undo %1 (Ctrl+Z)").arg(m_model->undoName()));
    redoButton->setToolTip(redo ? tr("Redo %1 (Ctrl+Shift+Z)").arg(m_model->redoName()) : QString());
}

// Receives the events of the search box and of the table. Returning true keeps a key from the
// widget; whatever is not handled goes on to the base class.
bool CardsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Tab) &&
        key->modifiers() == Qt::NoModifier) {
        focusTable();
        return true;
    }
    // Leaves keys alone while a cell editor has the focus, so that Enter, Escape and Delete keep
    // their meaning in the text being typed.
    if (watched == table && m_model && !editing() && key->modifiers() == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With nothing to write, Enter goes on to the table as usual, and so does Escape below
            // when there is nothing to drop.
            if (m_model->editedRow() >= 0) {
                guarded([&] { m_model->submit(); });
                return true;
            }
            break;
        case Qt::Key_Escape:
            if (m_model->editedRow() >= 0) {
                m_model->revert();
                return true;
            }
            break;
        case Qt::Key_Delete:
            removeClicked();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CardsWindow::closeEvent(QCloseEvent* event) {
    guarded([&] {
        // Unwritten edits are written before the window closes; with none, submit() is not called
        // and the settings are saved at once.
        if (m_model && m_model->editedRow() >= 0 && !m_model->submit()) {
            // The refused row stays on screen to be corrected or dropped with Escape.
            event->ignore();
            return;
        }
        saveSettings();
    });
    // After a refusal the event has been ignored, so the window stays open and closed() is not
    // emitted.
    if (!event->isAccepted())
        return;
    QWidget::closeEvent(event);
    emit closed();
}

} // namespace varzelun::shell
