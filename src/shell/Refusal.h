// What the cards window tells the user when the deck refuses a change or a command fails: a short
// Persian text that names the deck by its file name, and the engine's own message (English, with the
// full path) as the detail a click away.
//
//   const Refusal refusal = Refusal::of(QString::fromUtf8(failure.what()), deckPath);
//   status->setText(refusal.text);
//   status->setToolTip(refusal.detail);
#pragma once

#include <QCoreApplication>
#include <QString>

namespace varzelun::shell {

struct Refusal {
    Q_DECLARE_TR_FUNCTIONS(Refusal)

public:
    QString text;
    QString detail;

    // The refusal for the failure `message`. The deck is the file the message begins with (the engine
    // names the file first, "PATH: ..."), else `deckPath`.
    static Refusal of(const QString& message, const QString& deckPath);
    // `path` as a left-to-right island of its own in a right-to-left text: without the direction
    // marks a path in a Persian sentence is shown with its slashes moved ("tmp/…/export.csv/").
    static QString isolated(const QString& path);
};

} // namespace varzelun::shell
