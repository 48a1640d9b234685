// Timings of the review logic on the 100,000-card reference deck (a working copy in a temporary
// folder): renumbering (100,000 updates, one flush, reload) and an answer that ends a batch (update,
// flush, reload), each next to its baseline in the same run: the reload alone and an answer in the
// middle of a batch.
#include "LargeDeckCopy.h"
#include "database/CardDatabase.h"
#include "review/Review.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace varzelun;

class NoWindow : public review::ReviewWindow {
public:
    void showPage(review::Page /*page*/) override {}
    void requestClose() override {}
};

// A copy of the large reference deck, connected and with the due order loaded.
class LargeDeck {
public:
    LargeDeck() {
        if (!std::filesystem::exists(bench::LargeDeckPath)) {
            return;
        }
        m_copy.emplace();
        database.openCardDatabase(database::ConnectionTemplate, m_copy->path());
        review.UpdateQB();
    }
    LargeDeck(const LargeDeck&) = delete;
    LargeDeck& operator=(const LargeDeck&) = delete;

    // False (and the benchmark skipped) when the reference deck is not there.
    bool ready(benchmark::State& state) const { return bench::haveLargeDeck(state); }

private:
    // Declared before the connection so that the copy outlives it.
    std::optional<bench::LargeDeckCopy> m_copy;

public:
    database::CardDatabase database;
    NoWindow window;
    review::Review review{database, window};
};

LargeDeck& largeDeck() {
    static LargeDeck deck;
    return deck;
}

int numberCart(LargeDeck& deck) {
    return review::strToInt(deck.database.SetT.fieldText("NumberCart"));
}

// Baseline: reloading the due order of 100,000 cards.
void UpdateQB(benchmark::State& state) {
    LargeDeck& deck = largeDeck();
    if (!deck.ready(state)) {
        return;
    }
    for (auto _ : state) {
        deck.review.UpdateQB();
    }
}
BENCHMARK(UpdateQB)->Unit(benchmark::kMillisecond);

// Baseline: an answer in the middle of a batch (update, flush, next card).
void MidBatchAnswer(benchmark::State& state) {
    LargeDeck& deck = largeDeck();
    if (!deck.ready(state)) {
        return;
    }
    const int batch = numberCart(deck);
    for (auto _ : state) {
        if (deck.review.batchCounter() == batch - 1) {
            state.PauseTiming();
            deck.review.answerWrong();
            state.ResumeTiming();
        }
        deck.review.answerWrong();
    }
}
BENCHMARK(MidBatchAnswer)->Unit(benchmark::kMillisecond);

// The answer that ends a batch: update, flush, reload of 100,000 cards. The answers before it are
// given outside the timing.
void BatchEndingAnswer(benchmark::State& state) {
    LargeDeck& deck = largeDeck();
    if (!deck.ready(state)) {
        return;
    }
    const int batch = numberCart(deck);
    for (auto _ : state) {
        state.PauseTiming();
        while (deck.review.batchCounter() < batch - 1) {
            deck.review.answerWrong();
        }
        state.ResumeTiming();
        deck.review.answerWrong();
    }
}
BENCHMARK(BatchEndingAnswer)->Unit(benchmark::kMillisecond);

// Renumbering 100,000 cards: 100,000 updates, one flush, reload.
void Renumber(benchmark::State& state) {
    LargeDeck& deck = largeDeck();
    if (!deck.ready(state)) {
        return;
    }
    for (auto _ : state) {
        deck.review.renumber();
    }
}
BENCHMARK(Renumber)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
