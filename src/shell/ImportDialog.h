// The question before an import: how the word list is read (its kind, its separator, and where each
// column goes when the list names none of the card's fields), the first cards as they will land and
// the lines the list refuses, with their numbers and why; then what importing it into the deck would
// do (new, updated and skipped cards, or the line that refuses it), with the check box "update
// existing cards". Every change of the kind, the separator, a column or the check box reads and plans
// again. Accepting it means: import as planned, read as format() says.
//
// The column map chosen for a kind of list is remembered (settings key "import/columns/<kind>") and
// offered the next time a list of that kind names no fields.
#pragma once

#include "deck/DeckImport.h"
#include "deck/WordList.h"

#include <QDialog>
#include <QList>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QTableWidget;

namespace varzelun::shell {

class ImportDialog final : public QDialog {
    Q_OBJECT

public:
    // The first cards the preview shows.
    static constexpr std::size_t PreviewRows = 20;

    // Reads and plans at once; throws as deck::previewWordList and planImport do.
    ImportDialog(const QString& deck, const QString& wordList, QWidget* parent);

    bool updateExisting() const;
    // How to read the list as the dialog shows it: the kind, the separator once one is chosen, and
    // the column map while it is shown.
    deck::ListFormat format() const;
    const deck::ImportPlan& plan() const { return m_plan; }
    const deck::ListPreview& preview() const { return m_preview; }
    // Remembers the shown column map for the list's kind.
    void rememberColumns() const;

    QComboBox* kindBox;
    QComboBox* separatorBox;
    QGroupBox* columnsBox;     // hidden when the list's header or column titles name the card's fields
    QList<QComboBox*> columns; // one for each column of the list, in its order
    QTableWidget* rows;        // the first cards as they will land
    QLabel* refusedTitle;
    QTableWidget* refused; // line, reason
    QLabel* summary;
    QCheckBox* updateBox;
    QDialogButtonBox* buttons;

private:
    void kindChosen();
    void separatorChosen();
    void refresh();
    void refreshOrShow();
    void showMap(const deck::ListShape& shape, std::size_t count, const std::vector<deck::CardField>& chosen);
    std::size_t widestRefused() const;
    std::optional<QString> mapProblem() const;
    void showPreview();
    void replan();
    QString reasonOf(const deck::RefusedLine& line) const;

    QString m_deck;
    QString m_wordList;
    std::optional<char> m_separator; // chosen by the user
    bool m_kindKnown = false;        // the kind was found out: the box shows it
    bool m_mapChanged = true;        // the kind or the separator changed: the map is made again
    bool m_updating = false;         // the widgets are being filled: their signals are no choice
    QGridLayout* m_columnsGrid = nullptr;
    std::vector<deck::CardField> m_ownMap; // the list's own, as read without a map
    deck::ListPreview m_preview;
    deck::ImportPlan m_plan;
};

} // namespace varzelun::shell
