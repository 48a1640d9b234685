// Timings and memory of the cards window on a large deck, as a small timing program (it needs a
// display). Run it through scripts/bench-cards.sh, which gives it a private X server.
//
//   cards_bench DECK
//
// DECK is copied to a temporary folder and connected as the review connects it; then, in one process:
//   open      from showCards() to the first paint of the table's rows
//   keystroke each keystroke of a few searches typed letter by letter (and taken back), from the
//             change of the search text to the table painted with its matches
//   scroll    a page down at places across the deck, to the rows painted
//   sort      a click on the Word and the ltime headers, to the table painted, and on the due
//             position's header (target: within 100 ms)
//   pane      a card selected at places across the deck, to its pane filled and painted (target:
//             within 16 ms)
//   memory    resident memory with the review connected, while the window is open, and after it
//             closed
//   connect   as `varzelun --cards DECK`: connecting the review to the deck and opening the window,
//             to the first rows painted
#include "CardPane.h"
#include "CardsModel.h"
#include "CardsWindow.h"
#include "Fonts.h"
#include "QtPrompts.h"
#include "QtTrayBackend.h"
#include "ResidentMemory.h"
#include "TForm1.h"

#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace varzelun::shell;
using varzelun::bench::residentKilobytes;
using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class FixedFilePrompts final : public Prompts {
public:
    explicit FixedFilePrompts(QString path) : m_path(std::move(path)) {}
    QString chooseFile(QWidget*, const QString&, const QString&) override { return m_path; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return m_path; }
    bool confirm(QWidget*, const QString&, const QString&) override { return true; }
    void showError(QWidget*, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        std::exit(1);
    }
    void showDetailedError(QWidget* parent, const QString& caption, const QString& text,
                           const QString& detail) override {
        showError(parent, caption, text + QStringLiteral("\n") + detail);
    }

private:
    QString m_path;
};

double residentMegabytes() {
    return static_cast<double>(residentKilobytes()) / 1024.0;
}

// Lets queued work (deferred deletes, layout, the first paints) run for `millis`.
void settle(int millis) {
    const auto until = Clock::now() + std::chrono::milliseconds(millis);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void printStats(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    const double p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    std::printf("%-40s n=%-4zu median %8.2f ms  p95 %8.2f ms  max %8.2f ms\n", what, values.size(), median, p95,
                values.back());
}

// Sees the first paint of the table's rows.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted &&
            target->objectName() == QStringLiteral("qt_scrollarea_viewport") && target->parent() != nullptr &&
            target->parent()->objectName() == QStringLiteral("table"))
            painted = true;
        return false;
    }
    bool painted = false;
};

int run(int argc, char** argv, const QString& deck) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    addTahoma();
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("deck.mdb"));
    if (!QFile::copy(deck, copy) || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(deck));
        return 1;
    }
    TForm1 form(std::make_unique<FixedFilePrompts>(copy), std::make_unique<QtTrayBackend>());
    form.show();
    settle(300);
    form.Button1Click();
    form.close();
    settle(2000);
    const double connected = residentMegabytes();
    std::printf("resident memory, review connected to %d cards: %.1f MB\n", form.cardDatabase().QBT.recordCount(),
                connected);

    FirstPaint watcher;
    application.installEventFilter(&watcher);
    const auto opening = Clock::now();
    form.showCards();
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::printf("open to the first rows painted: %.1f ms\n", millisSince(opening));
    application.removeEventFilter(&watcher);
    CardsWindow* window = form.cardsWindow();
    QTableView* table = window->table;
    settle(500);

    const auto timed = [&](const std::function<void()>& step) {
        const auto start = Clock::now();
        step();
        table->viewport()->repaint();
        return millisSince(start);
    };

    // Letter by letter, then taken back, as typed; Latin and Persian (with Persian kaf and yeh, the
    // deck holds the Arabic forms).
    const std::vector<QString> searches = {QStringLiteral("abandon"), QString::fromUtf8("کتاب"),
                                           QString::fromUtf8("معلم"), QStringLiteral("the")};
    std::vector<double> typing;
    std::vector<double> first;
    for (const QString& query : searches) {
        for (qsizetype length = 1; length <= query.size(); ++length) {
            const double millis = timed([&] { window->search->setText(query.left(length)); });
            (length == 1 ? first : typing).push_back(millis);
        }
        for (qsizetype length = query.size() - 1; length >= 0; --length)
            typing.push_back(timed([&] { window->search->setText(query.left(length)); }));
    }
    printStats("keystroke, first letter of a search", first);
    printStats("keystroke, the others (typed and erased)", typing);
    window->search->setText(QString::fromUtf8("کتاب"));
    std::printf("cards matching \"کتاب\": %zu of %zu\n", window->model()->matches(), window->model()->total());
    window->search->clear();

    std::vector<double> scrolling;
    QScrollBar* bar = table->verticalScrollBar();
    for (int step = 0; step < 40; ++step) {
        const int to = static_cast<int>(static_cast<long long>(bar->maximum()) * ((step * 37) % 40) / 40);
        scrolling.push_back(timed([&] { bar->setValue(to); }));
    }
    printStats("scroll to another place of the deck", scrolling);

    std::printf("sort by Word: %.1f ms\n", timed([&] { table->sortByColumn(0, Qt::AscendingOrder); }));
    std::printf("sort by ltime: %.1f ms\n", timed([&] { table->sortByColumn(5, Qt::AscendingOrder); }));
    std::vector<double> dueSorts;
    for (int round = 0; round < 5; ++round) {
        dueSorts.push_back(timed([&] {
            table->sortByColumn(CardsModel::DuePositionColumn,
                                round % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        }));
    }
    printStats("sort by due position (target: 100 ms)", dueSorts);

    // A card selected as a click selects it, to the pane filled and painted.
    std::vector<double> selecting;
    CardsModel* model = window->model();
    for (int step = 0; step < 40; ++step) {
        const int row = static_cast<int>(static_cast<long long>(model->blankRow() - 1) * ((step * 37) % 40) / 40);
        const auto start = Clock::now();
        table->selectionModel()->setCurrentIndex(model->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window->pane->repaint();
        selecting.push_back(millisSince(start));
        if (window->pane->texts[0]->toPlainText() != model->index(row, 0).data().toString()) {
            std::fprintf(stderr, "the pane does not show row %d\n", row);
            return 1;
        }
    }
    printStats("card selected to the pane painted (target: 16 ms)", selecting);
    settle(1000);
    const double open = residentMegabytes();
    std::printf("resident memory, window open: %.1f MB (%+.1f MB)\n", open, open - connected);

    window->close();
    settle(1500);
    const double closed = residentMegabytes();
    std::printf("resident memory, window closed: %.1f MB (%+.1f MB)\n", closed, closed - connected);

    // As `varzelun --cards FILE` does: connect the review to the deck (settings, due order) and open.
    FirstPaint again;
    application.installEventFilter(&again);
    const auto connecting = Clock::now();
    form.showCards(copy);
    while (!again.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::printf("connect and open to the first rows painted: %.1f ms\n", millisSince(connecting));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cards_bench DECK\n");
        return 2;
    }
    return run(argc, argv, QString::fromLocal8Bit(argv[1]));
}
