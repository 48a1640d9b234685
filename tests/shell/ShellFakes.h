// Stand-ins for the desktop in window tests: prompts answered in advance, a tray that records what
// the window asks of it, a clock the test moves by hand, and small card databases written for each test.
#pragma once

#include "Prompts.h"
#include "TimerClock.h"
#include "TrayBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varzelun::shell::testing {

// A text of the source, which is UTF-8 (the Persian texts of the window).
inline QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct ShownError {
    QString caption;
    QString text;
    QString detail; // behind the box's details button; empty for a plain error box
};

// A save dialog as the window asked for it.
struct SaveRequest {
    QString folder;
    QString name;
    QString filter;
};

class FakePrompts final : public Prompts {
public:
    QStringList fileAnswers;    // taken from the front; an empty list cancels
    QStringList foldersOffered; // the folder each dialog started in
    QStringList filters;
    QList<SaveRequest> saveRequests;
    bool confirmAnswer = false;
    QStringList confirmations; // "caption|text"
    QList<ShownError>* errors;

    explicit FakePrompts(QList<ShownError>* errorLog) : errors(errorLog) {}

    QString chooseFile(QWidget*, const QString& folder, const QString& filter) override {
        foldersOffered << folder;
        filters << filter;
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
    QString chooseSaveFile(QWidget*, const QString& folder, const QString& name, const QString& filter) override {
        saveRequests.append({folder, name, filter});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
    bool confirm(QWidget*, const QString& caption, const QString& text) override {
        confirmations << caption + QLatin1Char('|') + text;
        return confirmAnswer;
    }
    void showError(QWidget*, const QString& caption, const QString& text) override {
        errors->append({caption, text, {}});
    }
    void showDetailedError(QWidget*, const QString& caption, const QString& text, const QString& detail) override {
        errors->append({caption, text, detail});
    }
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

// Time stands still until advance(): the alarms that fall due on the way ring in the order of their
// moments (those set for the same moment in the order they were set), each with now() at its moment,
// and an alarm set while ringing rings within the same advance() when it falls due in it. An alarm
// set outside 0 to Alarm::MaxWait milliseconds throws std::logic_error. The clock outlives its alarms.
class ManualClock final : public TimerClock {
public:
    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::int64_t now() const override { return m_now; }
    std::unique_ptr<Alarm> makeAlarm() override;
    void advance(std::int64_t milliseconds);
    // Time passes while the program is busy: nothing rings; what fell due rings late, at the next advance().
    void standStill(std::int64_t milliseconds) { m_now += milliseconds * 1000000; }

private:
    class ManualAlarm;
    std::int64_t m_now = 0;
    std::uint64_t m_setCount = 0;
    std::vector<ManualAlarm*> m_alarms;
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
    bool uniqueWord = false; // book also has a unique index on Word
};

// Writes `deck` to `path` (overwriting). IDs are 1, 2, ... in card order.
void writeDeck(const std::string& path, const Deck& deck);
// The ltime of the card with `word`, read from the file.
std::int64_t ltimeOf(const std::string& path, const std::string& word);
// The message `action` throws, or "(no error)".
QString errorOf(const std::function<void()>& action);
// The whole file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);

} // namespace varzelun::shell::testing
