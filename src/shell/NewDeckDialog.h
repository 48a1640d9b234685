// "New card database...": where the new deck goes, an optional word list (CSV, as `create` reads it)
// and the settings of its Setting row, with `create`'s defaults. The caller makes the deck from
// deck() (the ".mdb" suffix added when missing) and asks before replacing a file.
#pragma once

#include "deck/DeckCreate.h"

#include <QDialog>

class QLineEdit;
class QSpinBox;

namespace varzelun::shell {

class Prompts;

class NewDeckDialog final : public QDialog {
    Q_OBJECT

public:
    NewDeckDialog(Prompts& prompts, const QString& folder, QWidget* parent);

    deck::NewDeck deck() const;
    // The path typed, with ".mdb" added when it has no such suffix; empty when none was typed.
    QString deckPath() const;

    QLineEdit* path;
    QLineEdit* words;
    QLineEdit* name;
    QSpinBox* cycleTime;
    QSpinBox* batch;
    QSpinBox* messageCycle;

private:
    Prompts& m_prompts;
    QString m_folder;
};

} // namespace varzelun::shell
