#include "ImportDialog.h"

#include "Refusal.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varzelun::shell {

ImportDialog::ImportDialog(const QString& deck, const QString& wordList, QWidget* parent)
    : QDialog(parent), m_deck(deck), m_wordList(wordList) {
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(tr("Import cards"));
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(this);
    auto* file = new QLabel(QFileInfo(wordList).fileName(), this);
    file->setTextFormat(Qt::PlainText);
    layout->addWidget(file);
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
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(updateBox, &QCheckBox::toggled, this, [this] {
        try {
            replan();
        } catch (const std::exception& failure) {
            const Refusal refusal = Refusal::of(QString::fromUtf8(failure.what()), m_deck);
            summary->setText(refusal.text);
            summary->setToolTip(refusal.detail);
            buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
        }
    });
    replan();
    setMinimumWidth(420);
}

bool ImportDialog::updateExisting() const {
    return updateBox->isChecked();
}

void ImportDialog::replan() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_plan = deck::planImport(m_deck.toStdString(), m_wordList.toStdString(), updateExisting());
    } catch (...) {
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    QGuiApplication::restoreOverrideCursor();
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    if (m_plan.refused) {
        summary->setText(tr("This list cannot be imported:") + QLatin1Char('\n') +
                         QString::fromUtf8(m_plan.refused->reason));
        ok->setEnabled(false);
        return;
    }
    summary->setText(
        tr("New cards: %1\nUpdated cards: %2\nLeft out: %3").arg(m_plan.added).arg(m_plan.updated).arg(m_plan.skipped));
    ok->setEnabled(m_plan.added + m_plan.updated > 0);
}

} // namespace varzelun::shell
