/*
 * Shows how a word list will be read and what importing it would do, and lets the user correct the
 * reading before accepting. The constructor builds the widgets and runs refresh(), which reads the
 * list, fills the boxes and tables and plans the import. Later changes in the boxes reach
 * refresh() through refreshOrShow(), which turns a failure into text in the dialog. The boxes
 * themselves hold the kind and the column map; format() gathers them with the chosen separator for
 * a read or a plan. While refresh() fills the boxes, m_updating keeps their signals from starting
 * another one.
 */
#include "ImportDialog.h"

#include "CardCellDelegate.h"
#include "Refusal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <set>

namespace varzelun::shell {

namespace {

using deck::CardField;
using deck::ListKind;

// The choices offered for a column, in the order its box lists them. Skip must stay last:
// namesFields() searches up to the entry before it, because a column that is left out names no
// field of a card.
constexpr std::array<CardField, 8> MapFields = {CardField::Word,       CardField::Meaning, CardField::Synonym,
                                                CardField::Difinition, CardField::Antonym, CardField::Id,
                                                CardField::Ltime,      CardField::Skip};

QString fieldTitle(CardField field) {
    switch (field) {
    case CardField::Word:
        return ImportDialog::tr("Word");
    case CardField::Meaning:
        return ImportDialog::tr("Meaning");
    case CardField::Synonym:
        return ImportDialog::tr("Synonym");
    case CardField::Difinition:
        return ImportDialog::tr("Explanation");
    case CardField::Antonym:
        return ImportDialog::tr("Sentences");
    case CardField::Id:
        return ImportDialog::tr("ID");
    case CardField::Ltime:
        return ImportDialog::tr("Number");
    case CardField::Skip:
        break;
    }
    return ImportDialog::tr("Leave out");
}

// Settings key under which the column map of a kind is kept. Guess shares the key of delimited
// text, so a kind that was never settled still gives a usable key.
QString kindKey(ListKind kind) {
    switch (kind) {
    case ListKind::AnkiText:
        return QStringLiteral("import/columns/anki");
    case ListKind::Kvtml:
        return QStringLiteral("import/columns/kvtml");
    case ListKind::Guess:
    case ListKind::Delimited:
        break;
    }
    return QStringLiteral("import/columns/delimited");
}

QSettings settings() {
    return QSettings(QStringLiteral("varzelun"), QStringLiteral("varzelun"));
}

// The map remembered for `kind`; names no longer known are left out.
std::vector<CardField> storedColumns(ListKind kind) {
    // The position in the stored list is the column's number. An unknown name therefore becomes
    // Skip instead of being dropped: if the second of three names is unknown, the third still
    // belongs to the third column.
    std::vector<CardField> map;
    for (const QString& name : settings().value(kindKey(kind)).toStringList()) {
        const auto known = std::find_if(MapFields.begin(), MapFields.end(), [&](CardField field) {
            return name.compare(QString::fromLatin1(deck::fieldName(field)), Qt::CaseInsensitive) == 0;
        });
        map.push_back(known == MapFields.end() ? CardField::Skip : *known);
    }
    return map;
}

// Whether the list says itself where its columns go: a header line, or column titles (Anki's
// #columns:) that name fields of a card.
bool namesFields(const deck::ListShape& shape) {
    if (shape.header)
        return true;
    // One matching title is enough, compared without regard to case or outer spaces. The column
    // boxes then stay hidden and the list's own titles decide.
    return std::any_of(shape.titles.begin(), shape.titles.end(), [](const std::string& title) {
        const QString name = QString::fromStdString(title).trimmed();
        return std::any_of(MapFields.begin(), MapFields.end() - 1, [&](CardField field) {
            return name.compare(QString::fromLatin1(deck::fieldName(field)), Qt::CaseInsensitive) == 0;
        });
    });
}

// A cell that can be selected but not edited. The tables do not wrap their lines, so the tool tip
// gives the whole of a text that is cut at the column's edge. The table takes ownership of the
// item once it is set.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QTableWidget* table(QWidget* parent, const char* name, const QString& accessible) {
    auto* result = new QTableWidget(parent);
    result->setObjectName(QString::fromLatin1(name));
    result->setAccessibleName(accessible);
    result->setEditTriggers(QAbstractItemView::NoEditTriggers);
    result->verticalHeader()->hide();
    result->horizontalHeader()->setStretchLastSection(true);
    result->setWordWrap(false);
    // English texts read left to right, as in the cards table.
    result->setItemDelegate(new CardCellDelegate(result));
    return result;
}

} // namespace

// Builds the widgets from top to bottom, connects them and reads the list for the first time. An
// exception from that first read leaves the constructor, so the caller gets no dialog.
ImportDialog::ImportDialog(const QString& deck, const QString& wordList, QWidget* parent)
    : QDialog(parent), m_deck(deck), m_wordList(wordList) {
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(tr("Import cards"));
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(this);
    auto* file = new QLabel(QFileInfo(wordList).fileName(), this);
    file->setTextFormat(Qt::PlainText);
    layout->addWidget(file);

    auto* form = new QFormLayout;
    kindBox = new QComboBox(this);
    kindBox->setObjectName(QStringLiteral("kind"));
    kindBox->setAccessibleName(tr("Kind of list"));
    // Each item carries its ListKind as data, which format() casts back. Guess is not offered; it
    // is used only for the first read.
    kindBox->addItem(tr("Text separated by commas, semicolons or tabs"), static_cast<int>(ListKind::Delimited));
    kindBox->addItem(tr("Text export of Anki"), static_cast<int>(ListKind::AnkiText));
    kindBox->addItem(tr("File of KWordQuiz or Parley (.kvtml)"), static_cast<int>(ListKind::Kvtml));
    form->addRow(tr("Kind of list:"), kindBox);
    separatorBox = new QComboBox(this);
    separatorBox->setObjectName(QStringLiteral("separator"));
    separatorBox->setAccessibleName(tr("Separator"));
    form->addRow(tr("Separator:"), separatorBox);
    layout->addLayout(form);

    columnsBox = new QGroupBox(tr("Where each column goes"), this);
    columnsBox->setObjectName(QStringLiteral("columns"));
    auto* columnsLayout = new QVBoxLayout(columnsBox);
    auto* scroll = new QScrollArea(columnsBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The grid has two rows, the titles and the boxes under them, and grows only sideways with the
    // number of columns.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget(scroll);
    m_columnsGrid = new QGridLayout(grid);
    m_columnsGrid->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(grid);
    columnsLayout->addWidget(scroll);
    layout->addWidget(columnsBox);

    auto* rowsTitle = new QLabel(tr("The first cards as they will be imported:"), this);
    layout->addWidget(rowsTitle);
    rows = table(this, "rows", rowsTitle->text());
    layout->addWidget(rows, 2);
    refusedTitle = new QLabel(this);
    refusedTitle->setObjectName(QStringLiteral("refusedTitle"));
    refusedTitle->setTextFormat(Qt::PlainText);
    layout->addWidget(refusedTitle);
    refused = table(this, "refused", tr("Refused lines"));
    refused->setColumnCount(2);
    refused->setHorizontalHeaderLabels({tr("Line"), tr("Why it is refused")});
    refused->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(refused, 1);

    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    summary->setAccessibleName(tr("What the import does"));
    layout->addWidget(summary);
    updateBox = new QCheckBox(tr("Update existing cards"), this);
    updateBox->setObjectName(QStringLiteral("updateExisting"));
    updateBox->setAccessibleName(updateBox->text());
    layout->addWidget(updateBox);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Import"));
    layout->addWidget(buttons);
    // The map is stored only when the import is accepted, so Cancel leaves the remembered one as
    // it was.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        rememberColumns();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(updateBox, &QCheckBox::toggled, this, &ImportDialog::refreshOrShow);
    connect(kindBox, &QComboBox::currentIndexChanged, this, &ImportDialog::kindChosen);
    connect(separatorBox, &QComboBox::currentIndexChanged, this, &ImportDialog::separatorChosen);
    // Comes after the connections: the signals sent while the boxes are filled reach the slots,
    // which return at once because m_updating is set.
    refresh();
    setMinimumWidth(560);
    resize(780, 560);
}

bool ImportDialog::updateExisting() const {
    return updateBox->isChecked();
}

// The separator stays unset until the user picks one, so the reader finds it itself. The columns
// stay unset while no column boxes exist, which leaves the map to the list; an empty map would be
// a different request.
deck::ListFormat ImportDialog::format() const {
    deck::ListFormat result;
    result.kind = static_cast<ListKind>(kindBox->currentData().toInt());
    result.separator = m_separator;
    if (!columns.isEmpty()) {
        std::vector<CardField> map;
        for (const QComboBox* column : columns)
            map.push_back(static_cast<CardField>(column->currentData().toInt()));
        result.columns = std::move(map);
    }
    return result;
}

// Does nothing when no column boxes are shown, so a list that names its own fields does not
// overwrite the remembered map. Fields are stored by name, the form storedColumns() looks up.
void ImportDialog::rememberColumns() const {
    const deck::ListFormat shown = format();
    if (!shown.columns)
        return;
    QStringList names;
    for (const CardField field : *shown.columns)
        names << QString::fromLatin1(deck::fieldName(field));
    settings().setValue(kindKey(shown.kind), names);
}

void ImportDialog::kindChosen() {
    if (m_updating)
        return;
    // Another kind reads the text anew: its separator is found again and its map made again.
    m_separator.reset();
    // Makes refresh() start from the list's own shape again; the choices made in the column boxes
    // are dropped in favour of the remembered map. The kind is already known here, so the chosen
    // one is used and not guessed anew.
    m_mapChanged = true;
    refreshOrShow();
}

void ImportDialog::separatorChosen() {
    if (m_updating)
        return;
    // Stays in force for later reads until another kind is chosen. Another separator can split the
    // lines into a different number of columns, so the map has to be made again as well.
    m_separator = static_cast<char>(separatorBox->currentData().toInt());
    m_mapChanged = true;
    refreshOrShow();
}

// A failure of a read or a plan after the dialog is up (the file or the deck gone meanwhile) is said
// in the summary, and nothing can be imported.
void ImportDialog::refreshOrShow() {
    if (m_updating)
        return;
    // By the time the exception arrives here refresh() has cleared m_updating and restored the
    // cursor, so a later change in a box can try again.
    try {
        refresh();
    } catch (const std::exception& failure) {
        const Refusal refusal = Refusal::of(QString::fromUtf8(failure.what()), m_deck);
        summary->setText(refusal.text);
        summary->setToolTip(refusal.detail);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
        // What was read before is no longer known to be what would land.
        rows->setRowCount(0);
        refused->setRowCount(0);
        refused->hide();
        refusedTitle->hide();
    }
}

// Reads the list up to three times: as it describes itself, with the map of the boxes if that
// differs, and again if a refused line shows that the map is too narrow. After a change of a
// column or the check box the first step is left out. A map with a problem is not given to the
// reader at all.
void ImportDialog::refresh() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_updating = true;
    try {
        const std::string list = m_wordList.toStdString();
        if (m_mapChanged) {
            // First as the list says itself, which gives its shape; then with the map that shape asks for.
            deck::ListFormat probe = format();
            if (!m_kindKnown)
                probe.kind = ListKind::Guess;
            probe.columns.reset();
            m_preview = deck::previewWordList(list, probe, PreviewRows);
            const deck::ListShape& shape = m_preview.shape;
            // The boxes must show what was found before format() is called below, since it takes
            // the kind from this box. Before the first read the box merely stands on its first
            // entry, which is why that read asks for Guess.
            kindBox->setCurrentIndex(kindBox->findData(static_cast<int>(shape.kind)));
            m_kindKnown = true;
            separatorBox->clear();
            separatorBox->addItem(tr("Comma"), int{','});
            separatorBox->addItem(tr("Semicolon"), int{';'});
            separatorBox->addItem(tr("Tab"), int{'\t'});
            // A separator outside the three usual ones gets an entry of its own. With '|' the box
            // lists four entries and selects the last; without it findData() would give -1 and
            // nothing would be selected.
            if (separatorBox->findData(int{shape.separator}) < 0)
                separatorBox->addItem(tr("The character %1").arg(QLatin1Char(shape.separator)), int{shape.separator});
            separatorBox->setCurrentIndex(separatorBox->findData(int{shape.separator}));
            separatorBox->setEnabled(shape.kind != ListKind::Kvtml);
            // Kept apart because m_preview is overwritten by the later reads, while showMap() may
            // still need the list's own map to fill added columns.
            m_ownMap = shape.map;
            showMap(shape, shape.columns, {});
            // Cleared only after the first read and the boxes succeeded. If that read throws, the
            // next attempt starts from the list's shape again.
            m_mapChanged = false;
            // A remembered map differs from the list's own: the list is read again with it.
            if (!columns.isEmpty() && !mapProblem() && format().columns != m_preview.shape.map)
                m_preview = deck::previewWordList(list, format(), PreviewRows);
        } else if (!mapProblem()) {
            m_preview = deck::previewWordList(list, format(), PreviewRows);
        }
        // The map is as wide as the first card; a later line with more fields widens it.
        if (const std::size_t widest = widestRefused(); widest > static_cast<std::size_t>(columns.size())) {
            // The present choices go in first, so widening keeps them. With three boxes and a
            // refused line of five fields, five boxes are made and only the last two are filled
            // from the remembered or the list's own map.
            showMap(m_preview.shape, widest, *format().columns);
            if (!mapProblem())
                m_preview = deck::previewWordList(list, format(), PreviewRows);
        }
        showPreview();
        replan();
    } catch (...) {
        // Both the flag and the cursor must be undone on failure too: with m_updating left set,
        // the slots would ignore every later choice, and override cursors stack until each is
        // restored.
        m_updating = false;
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    m_updating = false;
    QGuiApplication::restoreOverrideCursor();
}

// One choice for each of the first `count` columns of a list that names none of the card's fields:
// `chosen` for the first ones, then the map remembered for its kind, else the library's own, no field
// taken twice.
void ImportDialog::showMap(const deck::ListShape& shape, std::size_t count, const std::vector<CardField>& chosen) {
    // The list of pointers is emptied before the boxes are deleted, so format() cannot reach a
    // deleted one. takeAt() hands over the layout item but not its widget, so both are deleted.
    columns.clear();
    while (QLayoutItem* item = m_columnsGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    columnsBox->setVisible(!namesFields(shape) && count > 0);
    // isHidden() reports what setVisible() just asked for. isVisible() would still be false during
    // the constructor, as the dialog itself is not shown yet.
    if (columnsBox->isHidden())
        return;
    const std::vector<CardField> stored = storedColumns(shape.kind);
    std::set<CardField> used;
    for (std::size_t at = 0; at < count; ++at) {
        CardField field = CardField::Skip;
        if (at < chosen.size())
            field = chosen[at];
        else if (at < stored.size())
            field = stored[at];
        else if (at < m_ownMap.size())
            field = m_ownMap[at];
        // The first column to claim a field keeps it and a later one falls back to Skip, which may
        // occur often. If columns 1 and 3 are both to take Word, column 3 starts as left out.
        if (field != CardField::Skip && !used.insert(field).second)
            field = CardField::Skip;
        const QString title = at < shape.titles.size() && !shape.titles[at].empty()
                                  ? QString::fromStdString(shape.titles[at])
                                  : tr("Column %1").arg(at + 1);
        auto* label = new QLabel(title, m_columnsGrid->parentWidget());
        label->setTextFormat(Qt::PlainText);
        auto* column = new QComboBox(m_columnsGrid->parentWidget());
        column->setObjectName(QStringLiteral("column%1").arg(at + 1));
        column->setAccessibleName(tr("Where column %1 goes").arg(at + 1));
        for (const CardField choice : MapFields)
            column->addItem(fieldTitle(choice), static_cast<int>(choice));
        column->setCurrentIndex(column->findData(static_cast<int>(field)));
        connect(column, &QComboBox::currentIndexChanged, this, &ImportDialog::refreshOrShow);
        const int place = static_cast<int>(at);
        m_columnsGrid->addWidget(label, 0, place);
        m_columnsGrid->addWidget(column, 1, place);
        columns << column;
    }
}

// The most fields of a line refused for having more than the map.
std::size_t ImportDialog::widestRefused() const {
    // Not tied to the start of the text, because the reason is searched here with the list's path
    // and line still in front. A reason about the header's width does not match, as more column
    // boxes would not help there.
    static const QRegularExpression wider(QStringLiteral("the record has (\\d+) fields, the column map \\d+$"));
    std::size_t widest = 0;
    for (const deck::RefusedLine& line : m_preview.refused) {
        const QRegularExpressionMatch match = wider.match(QString::fromStdString(line.reason));
        if (match.hasMatch())
            widest = std::max(widest, static_cast<std::size_t>(match.captured(1).toULongLong()));
    }
    return widest;
}

// The library reads a map as given; one that names a field twice or no word is refused here.
std::optional<QString> ImportDialog::mapProblem() const {
    const deck::ListFormat shown = format();
    if (!shown.columns)
        return std::nullopt;
    // Skip may repeat, the other fields may not. The map Word, Meaning, Word stops at its third
    // column, and Meaning, Skip, Skip is refused below for having no word.
    std::set<CardField> used;
    for (const CardField field : *shown.columns) {
        if (field != CardField::Skip && !used.insert(field).second)
            return tr("Two columns go to %1: choose another place for one of them.").arg(fieldTitle(field));
    }
    if (!used.contains(CardField::Word))
        return tr("No column goes to %1: choose the column of the words.").arg(fieldTitle(CardField::Word));
    return std::nullopt;
}

void ImportDialog::showPreview() {
    // With a faulty map m_preview still holds an earlier reading, so both tables are emptied
    // instead of showing cards that no longer fit the boxes.
    const bool unreadable = mapProblem().has_value();
    const auto& map = m_preview.shape.map;
    const bool ltime = !unreadable && std::find(map.begin(), map.end(), CardField::Ltime) != map.end();
    QStringList titles{tr("Line")};
    for (const CardField field :
         {CardField::Word, CardField::Meaning, CardField::Synonym, CardField::Difinition, CardField::Antonym})
        titles << fieldTitle(field);
    if (ltime)
        titles << fieldTitle(CardField::Ltime);
    rows->clear();
    rows->setColumnCount(static_cast<int>(titles.size()));
    rows->setHorizontalHeaderLabels(titles);
    rows->setRowCount(unreadable ? 0 : static_cast<int>(m_preview.rows.size()));
    for (int row = 0; row < rows->rowCount(); ++row) {
        const deck::WordCard& card = m_preview.rows[static_cast<std::size_t>(row)];
        rows->setItem(row, 0, cell(QString::number(card.line)));
        rows->setItem(row, 1, cell(QString::fromStdString(card.word)));
        // Column 0 is the line and column 1 the word, so the texts start at 2: texts[0] lands
        // under Meaning. A text the card lacks shows as an empty cell.
        for (std::size_t text = 0; text < card.texts.size(); ++text)
            rows->setItem(row, static_cast<int>(text) + 2, cell(QString::fromStdString(card.texts[text].value_or(""))));
        // The titles above take columns 0 to 5, so the number, when the map has one, is column 6.
        if (ltime)
            rows->setItem(row, 6, cell(card.ltime ? QString::number(*card.ltime) : QString()));
    }
    rows->resizeColumnToContents(0);

    // The count covers all refused lines, while the preview may hold fewer of them. With 57
    // refused and 20 held, the title says 57 and adds that the first 20 are shown.
    const std::size_t count = unreadable ? 0 : m_preview.refusedLines;
    refused->setRowCount(unreadable ? 0 : static_cast<int>(m_preview.refused.size()));
    for (int row = 0; row < refused->rowCount(); ++row) {
        const deck::RefusedLine& line = m_preview.refused[static_cast<std::size_t>(row)];
        refused->setItem(row, 0, cell(QString::number(line.line)));
        QTableWidgetItem* reason = cell(reasonOf(line));
        reason->setToolTip(QString::fromStdString(line.reason));
        refused->setItem(row, 1, reason);
    }
    QString title = tr("Refused lines: %1").arg(count);
    if (count > m_preview.refused.size())
        title += QLatin1Char(' ') + tr("(the first %1 are shown)").arg(m_preview.refused.size());
    refusedTitle->setText(title);
    refusedTitle->setVisible(count > 0);
    refused->setVisible(count > 0);
}

// The reason without the list's path and line, which the table shows apart: the common ones in the
// window's language, the others as the reader gives them (its whole message is the cell's tool tip).
QString ImportDialog::reasonOf(const deck::RefusedLine& line) const {
    QString reason = QString::fromStdString(line.reason);
    const QString at = m_wordList + QStringLiteral(", line %1: ").arg(line.line);
    if (reason.startsWith(at))
        reason = reason.mid(at.size());
    else if (reason.startsWith(m_wordList))
        reason = reason.mid(m_wordList.size());
    static const QRegularExpression fields(
        QStringLiteral("^the record has (\\d+) fields, the (header|column map) (\\d+)$"));
    if (reason == QLatin1String("the word is empty"))
        return tr("The word is empty.");
    if (reason == QLatin1String("the word is longer than 255 characters"))
        return tr("The word is longer than 255 characters.");
    if (reason.contains(QLatin1String("is not UTF-8")))
        return tr("The text is not UTF-8.");
    if (reason.contains(QLatin1String("is empty; it holds no cards")))
        return tr("The list is empty.");
    if (reason.contains(QLatin1String("holds no cards, only its header line")))
        return tr("The list holds only its header line.");
    if (const QRegularExpressionMatch match = fields.match(reason); match.hasMatch())
        return (match.captured(2) == QLatin1String("header") ? tr("The line has %1 fields, the header %2.")
                                                             : tr("The line has %1 fields, the column map %2."))
            .arg(match.captured(1), match.captured(3));
    return reason;
}

// Decides what the summary says and whether Import can be pressed. The checks run from cheap to
// costly: a faulty map, then lines the preview refused, and only then a plan against the deck.
void ImportDialog::replan() {
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    summary->setToolTip(QString());
    // Emptied first, so that plan() does not return the numbers of an earlier reading when one of
    // the checks below returns early.
    m_plan = {};
    if (const auto problem = mapProblem()) {
        summary->setText(*problem);
        ok->setEnabled(false);
        return;
    }
    if (!m_preview.refused.empty()) {
        // The lines are listed above, with their reasons.
        m_plan.refused = m_preview.refused.front();
        summary->setText(tr("This list cannot be imported: %1 of its lines are refused.").arg(m_preview.refusedLines));
        ok->setEnabled(false);
        return;
    }
    // Uses the same format() as the preview, so the plan counts the cards under the kind,
    // separator and map on display.
    m_plan = deck::planImport(m_deck.toStdString(), m_wordList.toStdString(), format(), updateExisting());
    if (m_plan.refused) {
        summary->setText(tr("This list cannot be imported:") + QLatin1Char('\n') +
                         QString::fromUtf8(m_plan.refused->reason));
        ok->setEnabled(false);
        return;
    }
    summary->setText(
        tr("New cards: %1\nUpdated cards: %2\nLeft out: %3").arg(m_plan.added).arg(m_plan.updated).arg(m_plan.skipped));
    // A plan that changes nothing cannot be accepted: with 0 new, 0 updated and 12 left out the
    // button stays disabled.
    ok->setEnabled(m_plan.added + m_plan.updated > 0);
}

} // namespace varzelun::shell
