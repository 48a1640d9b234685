// Stand-ins for the desktop in window tests: prompts answered in advance, a tray that records what
// the window asks of it, and small card databases written for each test.
#pragma once

#include "Prompts.h"
#include "TrayBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace varzelun::shell::testing {

struct ShownError {
    QString caption;
    QString text;
};

class FakePrompts final : public Prompts {
public:
    QStringList fileAnswers;    // taken from the front; an empty list cancels
    QStringList foldersOffered; // the folder each dialog started in
    QStringList filters;
    bool confirmAnswer = false;
    QStringList confirmations; // "caption|text"
    QList<ShownError>* errors;

    explicit FakePrompts(QList<ShownError>* errorLog) : errors(errorLog) {}

    QString chooseFile(QWidget*, const QString& folder, const QString& filter) override {
        foldersOffered << folder;
        filters << filter;
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
    bool confirm(QWidget*, const QString& caption, const QString& text) override {
        confirmations << caption + QLatin1Char('|') + text;
        return confirmAnswer;
    }
    void showError(QWidget*, const QString& caption, const QString& text) override { errors->append({caption, text}); }
};

struct Balloon {
    QString title;
    QString text;
    BalloonIcon icon;
    int timeoutMs;
};

class FakeTray final : public TrayBackend {
public:
    bool isAvailable = true;
    bool singleClick = false;
    QString toolTip;
    int iconChanges = 0;
    QIcon icon;
    QList<Balloon> balloons;
    int hides = 0;

    bool available() const override { return isAvailable; }
    bool activatesOnSingleClick() const override { return singleClick; }
    void setIcon(const QIcon& newIcon) override {
        icon = newIcon;
        ++iconChanges;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(QMenu*) override {}
    void show() override {}
    void showBalloon(const QString& title, const QString& text, BalloonIcon kind, int timeoutMs) override {
        balloons.append({title, text, kind, timeoutMs});
    }
    void hideBalloon() override { ++hides; }

    void click() { emit clicked(); }
    void doubleClick() { emit doubleClicked(); }
    void clickBalloon() { emit balloonClicked(); }
};

struct Card {
    std::string word;
    std::int64_t ltime;
    std::string meaning;
};

struct Deck {
    std::vector<Card> cards;
    std::string bname = "deck";
    std::string cycleTime = "20";
    std::string numberCart = "5";
    std::string cyclePayam = "45";
    std::vector<std::string> messages;
    bool withPayam = true;
};

// Writes `deck` to `path` (overwriting). IDs are 1, 2, ... in card order.
void writeDeck(const std::string& path, const Deck& deck);
// The ltime of the card with `word`, read from the file.
std::int64_t ltimeOf(const std::string& path, const std::string& word);

} // namespace varzelun::shell::testing
