/*
 * Builds the form for a new deck and turns what was typed into a deck::NewDeck. The constructor
 * makes the widgets, fills the numbers from a default DeckSettings and lets OK close the dialog
 * only once a path is given. The header leaves the fields public, and deck() and deckPath() read
 * them afresh at each call, so nothing is cached between typing and reading. Relative paths in
 * both file fields are resolved against the folder passed in.
 */
#include "NewDeckDialog.h"

#include "Prompts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace varzelun::shell {

namespace {

// The 64-bit bounds and value are narrowed to the int QSpinBox works in, so they must fit one.
QSpinBox* spinBox(QWidget* parent, const char* name, std::int64_t value, std::int64_t low, std::int64_t high) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The range goes first: a new QSpinBox allows 0 to 99, and setValue would cut a larger default
    // down to 99.
    box->setRange(static_cast<int>(low), static_cast<int>(high));
    box->setValue(static_cast<int>(value));
    return box;
}

} // namespace

NewDeckDialog::NewDeckDialog(Prompts& prompts, const QString& folder, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_folder(folder) {
    setObjectName(QStringLiteral("newDeckDialog"));
    setWindowTitle(tr("New card database"));
    setLayoutDirection(Qt::RightToLeft);
    const deck::DeckSettings defaults;
    auto* form = new QFormLayout(this);

    const auto withBrowse = [&](QLineEdit*& edit, const char* objectName, const QString& filter, const QString& label) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(objectName));
        // Paths read left to right, so the field departs from the right-to-left direction of the
        // dialog.
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setAccessibleName(label);
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        browse->setAccessibleName(label);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(browse);
        form->addRow(label, row);
        // The click handler outlives this call, so it takes its own copies of the field's pointer
        // and the filter, not references to them.
        QLineEdit* target = edit;
        connect(browse, &QPushButton::clicked, this, [this, target, filter] {
            const QString chosen = m_prompts.chooseFile(this, m_folder, filter);
            // An empty answer means the user cancelled; the text already typed then stays.
            if (!chosen.isEmpty())
                target->setText(QDir::toNativeSeparators(chosen));
        });
    };
    withBrowse(path, "path", tr("Access database") + QStringLiteral(" (*.mdb)"), tr("Database file:"));
    withBrowse(words, "words", QStringLiteral("CSV (*.csv)"), tr("Word list (optional):"));
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("name"));
    name->setAccessibleName(tr("Deck name"));
    name->setPlaceholderText(tr("The file's name"));
    form->addRow(tr("Deck name:"), name);
    // Both periods may be 0, while a batch holds at least one card.
    cycleTime = spinBox(this, "cycleTime", defaults.cycleTime, 0, deck::MaxPeriodMinutes);
    cycleTime->setAccessibleName(tr("Review period in minutes"));
    form->addRow(tr("Review period (minutes):"), cycleTime);
    batch = spinBox(this, "batch", defaults.batch, 1, deck::MaxBatch);
    batch->setAccessibleName(tr("Cards shown at a time"));
    form->addRow(tr("Cards shown at a time:"), batch);
    messageCycle = spinBox(this, "messageCycle", defaults.messageCycle, 0, deck::MaxPeriodMinutes);
    messageCycle->setAccessibleName(tr("Message period in minutes"));
    form->addRow(tr("Message period (minutes):"), messageCycle);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    // With a blank path OK does nothing and the dialog stays open, so an accepted dialog has a
    // non-empty deckPath().
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!path->text().trimmed().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(480);
}

QString NewDeckDialog::deckPath() const {
    QString typed = path->text().trimmed();
    if (typed.isEmpty())
        return {};
    // "cards" becomes "cards.mdb", "Cards.MDB" stays as it is, and "cards.txt" becomes
    // "cards.txt.mdb".
    if (!typed.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
        typed += QStringLiteral(".mdb");
    return QFileInfo(QDir(m_folder), typed).absoluteFilePath();
}

deck::NewDeck NewDeckDialog::deck() const {
    deck::NewDeck deck;
    deck.path = deckPath().toStdString();
    const QString list = words->text().trimmed();
    // A blank field leaves deck.words as NewDeck made it, and no suffix is added to a list's name.
    if (!list.isEmpty())
        deck.words = QFileInfo(QDir(m_folder), list).absoluteFilePath().toStdString();
    // An empty field keeps the name DeckSettings starts with.
    if (!name->text().isEmpty())
        deck.settings.name = name->text().toStdString();
    deck.settings.cycleTime = cycleTime->value();
    deck.settings.batch = batch->value();
    deck.settings.messageCycle = messageCycle->value();
    return deck;
}

} // namespace varzelun::shell
