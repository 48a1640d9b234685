// The question before an import: what importing a word list into the deck would do (new, updated and
// skipped cards, or the first line that refuses it and why), with the check box "update existing
// cards", which plans again when it changes. Accepting it means: import as planned.
#pragma once

#include "deck/DeckImport.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;

namespace varzelun::shell {

class ImportDialog final : public QDialog {
    Q_OBJECT

public:
    // Plans at once; throws as deck::planImport does.
    ImportDialog(const QString& deck, const QString& wordList, QWidget* parent);

    bool updateExisting() const;
    const deck::ImportPlan& plan() const { return m_plan; }

    QLabel* summary;
    QCheckBox* updateBox;
    QDialogButtonBox* buttons;

private:
    void replan();

    QString m_deck;
    QString m_wordList;
    deck::ImportPlan m_plan;
};

} // namespace varzelun::shell
