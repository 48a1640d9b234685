/*
 * Turns an engine message into a Refusal: a short translated text naming the deck's file, with the
 * whole message kept as detail. The message is split into a leading file and a reason, and the
 * first known phrase found in the reason picks the text. A reason that matches none gets a general
 * text, so a change of wording in the engine loses the specific text but not the detail.
 */
#include "Refusal.h"

#include <QChar>
#include <QFileInfo>

namespace varzelun::shell {

namespace {

constexpr char16_t LeftToRightIsolate = 0x2066;
constexpr char16_t PopDirectionalIsolate = 0x2069;

// The file a message begins with: "PATH: the word is empty" names PATH.
QString fileOf(const QString& message) {
    // The space matters: in "C:\decks\a.mdb: the word is empty" the drive's colon is passed over
    // and the second one ends the path.
    const qsizetype colon = message.indexOf(QLatin1String(": "));
    if (colon <= 0)
        return {};
    // Text before the colon counts as a file only with a slash, a backslash or a known suffix;
    // "Error: busy" yields no file, and the caller's deckPath is used.
    const QString head = message.left(colon);
    if (!head.contains(QLatin1Char('/')) && !head.contains(QLatin1Char('\\')) &&
        !head.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) &&
        !head.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return {};
    return head;
}

} // namespace

QString Refusal::isolated(const QString& path) {
    return QChar(LeftToRightIsolate) + path + QChar(PopDirectionalIsolate);
}

Refusal Refusal::of(const QString& message, const QString& deckPath) {
    QString file = fileOf(message);
    // The reason is read without the file's name, which may hold any word.
    const QString reason = file.isEmpty() ? message : message.mid(file.size() + 2);
    if (file.isEmpty())
        file = deckPath;
    const QString name = isolated(QFileInfo(file).fileName());
    const auto has = [&reason](const char* part) { return reason.contains(QLatin1String(part)); };
    QString text;
    // The order decides when a reason holds several phrases, and the match is case-sensitive. A
    // reason with both "lock file" and "busy" gets the first text.
    if (has("lock file"))
        text = tr("The card database %1 is open in Access or another program; close it there and try again.");
    else if (has("was cancelled"))
        text = tr("The import was cancelled; nothing was written to %1.");
    else if (has("the word is empty"))
        text = tr("The word is empty; %1 keeps no card without a word.");
    else if (has("characters its column holds") || has("is too long") || has("characters, more than"))
        text = tr("The text is too long for its column in %1.");
    else if (has("must be a whole number"))
        text = tr("The number must be a whole number; %1 was not changed.");
    else if (has("read-only"))
        text = tr("%1 is read-only; it cannot be changed.");
    else if (has("another change is under way") || has("busy"))
        text = tr("Another program is changing %1; try again in a moment.");
    else if (has("any more; nothing was changed"))
        text = tr("The card is no longer in %1; nothing was changed.");
    else if (has("is not UTF-8"))
        text = tr("The text is not UTF-8; %1 was not changed.");
    else
        text = tr("The work on %1 could not be done.");
    // The name is put in last, so each text and its translation needs the %1 marker.
    return {text.arg(name), message};
}

} // namespace varzelun::shell
