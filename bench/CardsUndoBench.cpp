// Undo and redo of an import in the cards window's model on a large deck, against mdb-export reading
// the deck's book table as a whole process, alternating round by round in one run. Run it through
// scripts/bench-cards.sh, which makes the word list.
//
//   cards_undo_bench DECK WORDS [ROUNDS]
//
// DECK is copied to a temporary folder and WORDS (new words only) imported into the copy once, as
// the window's Import... does; then every round times mdb-export DECK book, the undo of the import
// (its new cards removed as one change, and the rows read again for the table) and its redo (the
// same cards put back with their IDs and due keys). The undo is timed inside this process: the step
// it undoes lives in the window's memory.
#include "CardsModel.h"

#include "deck/DeckImport.h"
#include "jet/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace varzelun;
using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int run(const QString& deckPath, const QString& words, int rounds) {
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("deck.mdb"));
    if (!QFile::copy(deckPath, copy) || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(deckPath));
        return 1;
    }
    auto engine = jet::Database::open(copy.toStdString(), jet::OpenMode::ReadWrite);
    shell::CardsModel model(*engine, copy);
    deck::ImportResult imported = deck::importWords(copy.toStdString(), words.toStdString(), false);
    const std::size_t added = imported.added;
    model.recordStep(QStringLiteral("import"), std::move(imported.cards));
    const std::size_t total = model.total();

    std::vector<double> exports;
    std::vector<double> undos;
    std::vector<double> redos;
    for (int round = 0; round < rounds; ++round) {
        QProcess reader;
        reader.setStandardOutputFile(QProcess::nullDevice());
        const auto reading = Clock::now();
        reader.start(QStringLiteral("mdb-export"), {deckPath, QStringLiteral("book")});
        if (!reader.waitForFinished(-1) || reader.exitCode() != 0) {
            std::fprintf(stderr, "mdb-export failed\n");
            return 1;
        }
        exports.push_back(millisSince(reading));

        const auto undoing = Clock::now();
        if (!model.undo()) {
            std::fprintf(stderr, "the undo was refused: %s\n", qPrintable(model.rowError()));
            return 1;
        }
        undos.push_back(millisSince(undoing));
        if (model.total() != total - added) {
            std::fprintf(stderr, "the undo left %zu cards\n", model.total());
            return 1;
        }
        const auto redoing = Clock::now();
        if (!model.redo()) {
            std::fprintf(stderr, "the redo was refused: %s\n", qPrintable(model.rowError()));
            return 1;
        }
        redos.push_back(millisSince(redoing));
    }
    std::printf("import of %zu new cards into %zu; %d rounds\n", added, total - added, rounds);
    std::printf("mdb-export book (whole process): median %8.1f ms\n", median(exports));
    std::printf("undo of the import:              median %8.1f ms\n", median(undos));
    std::printf("redo of the import:              median %8.1f ms\n", median(redos));
    std::printf("undo / mdb-export = %.2f (target: at most 0.5)\n", median(undos) / median(exports));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: cards_undo_bench DECK WORDS [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 7;
    return run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), std::max(rounds, 1));
}
