/*
 * Shows one row of a CardsModel in editors and hands what is typed straight back to the model.
 * showRow() picks the row and refresh() fills the editors from it, with m_filling set so that the
 * filling is not taken for typing; edited() carries the user's changes the other way through
 * setData(). showSelection() turns to the second page, where m_row is -1 and refresh() does
 * nothing. The key filter writes no card: it emits signals for the owner to act on.
 */
#include "CardPane.h"

#include "CardCellDelegate.h"
#include "CardsModel.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace varzelun::shell {

namespace {

const QColor RefusedField(0xF8, 0xD7, 0xDA);

// Starts from the parent's palette rather than the editor's own, so that clearing a refusal brings
// the usual background back.
void setRefused(QWidget* editor, bool refused, const QString& why) {
    QPalette colours = editor->parentWidget()->palette();
    if (refused)
        colours.setColor(QPalette::Base, RefusedField);
    editor->setPalette(colours);
    editor->setToolTip(refused ? why : QString());
}

} // namespace

CardPane::CardPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cardPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The refusal stays in view above the fields, however far they are scrolled.
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("paneMessage"));
    // Left to guess the format, QLabel would render a message that looks like markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QPalette warning = message->palette();
    warning.setColor(QPalette::Window, RefusedField);
    message->setPalette(warning);
    message->setAutoFillBackground(true);
    message->setMargin(4);
    layout->addWidget(message);
    pages = new QStackedWidget(this);
    layout->addWidget(pages);

    // The fields scroll when the window is too low for them all.
    auto* scroll = new QScrollArea(pages);
    scroll->setObjectName(QStringLiteral("paneFields"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* card = new QWidget(scroll);
    auto* fields = new QVBoxLayout(card);
    fields->setContentsMargins(4, 0, 4, 0);
    heading = new QLabel(card);
    heading->setObjectName(QStringLiteral("paneHeading"));
    heading->setTextFormat(Qt::PlainText);
    fields->addWidget(heading);
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    // Covers every field but the last: Ltime has an editor of another kind, added after the loop,
    // so it must stay last in CardField.
    for (std::size_t f = 0; f < texts.size(); ++f) {
        const auto field = static_cast<CardField>(f);
        auto* editor = new QPlainTextEdit(card);
        editor->setObjectName(QStringLiteral("pane_") + QString::fromLatin1(fieldColumn(field)));
        editor->setTabChangesFocus(true);
        editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        editor->installEventFilter(this);
        // The word takes two lines, the texts share the rest, two lines at least.
        const int twoLines = editor->fontMetrics().lineSpacing() * 2 + 12;
        editor->setMinimumHeight(twoLines);
        if (field == CardField::Word)
            editor->setMaximumHeight(twoLines);
        // textChanged comes for setPlainText() too: the direction has to follow either way, while
        // edited() must run for typing alone.
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, field] {
            editor->setLayoutDirection(textDirection(editor->toPlainText()));
            if (!m_filling)
                edited(field, editor->toPlainText());
        });
        texts[f] = editor;
        m_labels[f] = new QLabel(card);
        m_labels[f]->setBuddy(editor);
        form->addRow(m_labels[f], editor);
    }
    dueKey = new QLineEdit(card);
    dueKey->setObjectName(QStringLiteral("pane_ltime"));
    dueKey->setLayoutDirection(Qt::LeftToRight);
    dueKey->installEventFilter(this);
    // textEdited, unlike textChanged, is not sent for setText(), so m_filling need not be tested
    // here.
    connect(dueKey, &QLineEdit::textEdited, this, [this](const QString& text) { edited(CardField::Ltime, text); });
    m_labels.back() = new QLabel(card);
    m_labels.back()->setBuddy(dueKey);
    form->addRow(m_labels.back(), dueKey);
    fields->addLayout(form, 1);
    scroll->setWidget(card);
    pages->addWidget(scroll);

    selection = new QLabel(pages);
    selection->setObjectName(QStringLiteral("paneSelection"));
    selection->setAlignment(Qt::AlignCenter);
    selection->setWordWrap(true);
    pages->addWidget(selection);
    showRow(-1);
}

QWidget* CardPane::editor(std::size_t field) const {
    return field < texts.size() ? static_cast<QWidget*>(texts[field]) : dueKey;
}

// The pane does not own the model. The row is dropped first, as a row number of the former model
// means nothing in the new one.
void CardPane::setModel(CardsModel* model) {
    m_model = model;
    m_row = -1;
    if (m_model != nullptr) {
        // The field titles are the table's.
        for (std::size_t f = 0; f < CardFieldCount; ++f) {
            const QString title = m_model->headerData(static_cast<int>(f), Qt::Horizontal).toString();
            m_labels[f]->setText(title + QLatin1Char(':'));
            editor(f)->setAccessibleName(title);
        }
    }
    showRow(-1);
}

void CardPane::showRow(int row) {
    // A row out of range, or any row without a model, becomes -1, the one value the other methods
    // test for.
    m_row = m_model != nullptr && row >= 0 && row < m_model->rowCount() ? row : -1;
    // The page has to be turned before refresh(), which returns at once on the other page.
    pages->setCurrentIndex(0);
    setEnabled(m_row >= 0);
    refresh();
}

void CardPane::showSelection(int count) {
    m_row = -1;
    selection->setText(tr("%n cards selected", nullptr, count));
    // refresh() does nothing on this page, so a refusal still in view is hidden here.
    message->hide();
    pages->setCurrentIndex(1);
}

void CardPane::refresh() {
    if (pages->currentIndex() != 0)
        return;
    m_filling = true;
    // Clears the flag on every way out, an exception included; left set, it would make the pane
    // ignore all later typing in the texts.
    const auto filled = qScopeGuard([this] { m_filling = false; });
    const bool blank = m_row >= 0 && m_model->isBlankRow(m_row);
    heading->setText(blank ? tr("New card") : QString());
    heading->setVisible(blank);
    for (std::size_t f = 0; f < CardFieldCount; ++f) {
        // With no row the index is invalid, which gives an empty text and a read-only editor, so
        // this loop also empties the pane.
        const QModelIndex at = m_row >= 0 ? m_model->index(m_row, static_cast<int>(f)) : QModelIndex();
        const QString text = at.isValid() ? at.data(Qt::EditRole).toString() : QString();
        const bool editable = at.isValid() && (m_model->flags(at) & Qt::ItemIsEditable);
        if (f < texts.size()) {
            // The editor holds line breaks as "\n"; a text whose lines end in "\r\n" (as the deck
            // tool and Access write them) gets them back when it is edited (edited()).
            m_windowsLines[f] = text.contains(QLatin1String("\r\n"));
            QString shown = text;
            shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            QPlainTextEdit* editor = texts[f];
            // setPlainText() would move the cursor to the start and drop the undo history, so it
            // is called only for a text that differs.
            if (editor->toPlainText() != shown)
                editor->setPlainText(shown);
            editor->setReadOnly(!editable);
        } else {
            if (dueKey->text() != text)
                dueKey->setText(text);
            dueKey->setReadOnly(!editable);
        }
    }
    markRefusal();
}

// Goes over every field, refused or not, so that the mark of an earlier refusal is taken away. A
// refusal that names no field marks no editor and shows just the message.
void CardPane::markRefusal() {
    const bool refused = m_row >= 0 && m_model->errorRow() == m_row;
    const Refusal why = refused ? m_model->refusal() : Refusal{};
    const std::optional<CardField> field = refused ? m_model->errorField() : std::nullopt;
    for (std::size_t f = 0; f < CardFieldCount; ++f) {
        setRefused(editor(f), field && static_cast<std::size_t>(*field) == f, why.text);
    }
    // The engine's message, with the deck's full path, a hover away as on the row.
    message->setText(why.text);
    message->setToolTip(why.detail);
    message->setVisible(refused);
}

void CardPane::edited(CardField field, const QString& text) {
    if (m_model == nullptr || m_row < 0)
        return;
    const int column = static_cast<int>(field);
    QString stored = text;
    // Ltime lies past the end of m_windowsLines and is not converted. A text read as "a\r\nb" is
    // held by the editor as "a\nb"; typing "c" at its end stores "a\r\nbc".
    if (static_cast<std::size_t>(column) < m_windowsLines.size() && m_windowsLines[static_cast<std::size_t>(column)])
        stored.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    m_model->setData(m_model->index(m_row, column), stored);
}

bool CardPane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Control is tested as one bit, so the keypad's Enter, which carries a modifier of its
        // own, counts too.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            emit commitRequested();
            return true;
        }
        // Escape counts only without modifiers. Returning true keeps the editor from seeing the
        // key.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            emit dropRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace varzelun::shell
