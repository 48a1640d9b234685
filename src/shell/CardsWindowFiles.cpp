// The cards window's work on whole files: following the deck's file while other programs change,
// replace or move it, and Open, New, Import and Export, which hand the long steps of the deck
// library to a worker thread (LongTask.h).
#include "CardsWindow.h"

#include "CardsModel.h"
#include "ErrorGuard.h"
#include "ImportDialog.h"
#include "LongTask.h"
#include "NewDeckDialog.h"
#include "Prompts.h"
#include "Refusal.h"

#include "deck/Cancelled.h"
#include "deck/DeckCreate.h"
#include "deck/DeckExport.h"
#include "deck/DeckImport.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QTableView>
#include <QTimer>

namespace varzelun::shell {

void CardsWindow::fileChanged() {
    if (m_model)
        watchDeck();
    m_reloadTimer->start();
}

void CardsWindow::folderChanged() {
    if (m_model && QFileInfo::exists(m_model->path())) {
        watchDeck();
        m_reloadTimer->start();
    }
}

// A file replaced by a rename is watched no more, or its watch stays on the old file while the
// engine keeps that open: the path is watched again, which watches the file now there. While no file
// is at the path (the deck was deleted or moved away), its folder is watched instead, so that the
// deck put back, or another copy put in its place, is seen when it comes.
void CardsWindow::watchDeck() {
    const QString path = m_model->path();
    const QString folder = QFileInfo(path).absolutePath();
    m_watcher->removePath(path);
    if (!QFileInfo::exists(path)) {
        if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
            m_watcher->addPath(folder);
        // The file may have come back before the folder was watched.
        if (!QFileInfo::exists(path))
            return;
    }
    if (m_watcher->directories().contains(folder))
        m_watcher->removePath(folder);
    m_watcher->addPath(path);
}

void CardsWindow::reloadWhenIdle() {
    if (!m_model)
        return;
    // Edits being typed are never thrown away: the table is read again once they are written.
    if (m_model->editedRow() >= 0 || editing()) {
        m_reloadTimer->start();
        return;
    }
    guarded([&] {
        m_host.followDeck();
        m_model->reload();
    });
}

QString CardsWindow::folder() const {
    const QString path = m_host.connectedPath();
    return path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
}

void CardsWindow::openClicked() {
    guarded([&] {
        const QString path =
            m_host.prompts().chooseFile(this, folder(), tr("Access database") + QStringLiteral(" (*.mdb)"));
        if (path.isEmpty())
            return;
        m_host.connectDatabase(QFileInfo(path).absoluteFilePath());
    });
}

void CardsWindow::newClicked() {
    guarded([&] {
        NewDeckDialog dialog(m_host.prompts(), folder(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        deck::NewDeck deck = dialog.deck();
        if (QFileInfo::exists(QString::fromStdString(deck.path)) ||
            QFileInfo::exists(QString::fromStdString(deck.path + "-journal"))) {
            if (!m_host.prompts().confirm(this, QString::fromLatin1(ApplicationTitle),
                                          tr("The file %1 exists. Make the new card database in its place?")
                                              .arg(Refusal::isolated(QString::fromStdString(deck.path)))))
                return;
            deck.replace = true;
        }
        runLongTask(this, tr("Making the new card database..."), [&](const TaskProgress& progress) {
            deck::createDeck(
                deck, [&](deck::CreateStage, std::size_t done, std::size_t total) { return progress(done, total); });
        });
        m_host.connectDatabase(QString::fromStdString(deck.path));
        // A deck made without a word list is a blank page: the cursor waits on the blank row for
        // its first card.
        if (!deck.words && m_model)
            newCardClicked();
    });
}

void CardsWindow::importClicked() {
    guarded([&] {
        if (!m_model)
            return;
        const QString list =
            m_host.prompts().chooseFile(this, folder(),
                                        tr("Word lists") + QStringLiteral(" (*.csv *.tsv *.txt *.kvtml);;") +
                                            tr("All files") + QStringLiteral(" (*)"));
        if (list.isEmpty())
            return;
        const QString deck = m_model->path();
        ImportDialog dialog(deck, list, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const bool update = dialog.updateExisting();
        const deck::ListFormat format = dialog.format();
        const deck::ImportPlan plan = dialog.plan();
        deck::ImportResult result;
        try {
            runLongTask(this, tr("Importing cards..."), [&](const TaskProgress& progress) {
                result = deck::importWords(deck.toStdString(), list.toStdString(), format, update, progress);
            });
        } catch (const deck::Cancelled& cancelled) {
            showRefusal(Refusal::of(QString::fromUtf8(cancelled.what()), deck));
            return;
        }
        m_host.followDeck();
        bool kept = true;
        if (result.cards.empty())
            m_model->reload();
        else
            kept = m_model->recordStep(tr("import of %1").arg(Refusal::isolated(QFileInfo(list).fileName())),
                                       std::move(result.cards));
        for (const auto& card : plan.updatedCards)
            m_host.cardChanged(card.id);
        // The cards are in the table, where Ctrl+Z undoes the import (in the search field it would
        // undo the typing).
        table->setFocus(Qt::OtherFocusReason);
        const QString done =
            tr("%1 new cards, %2 updated, %3 left out.").arg(result.added).arg(result.updated).arg(result.skipped);
        showStatus(kept ? done : done + QLatin1Char(' ') + tr("The import cannot be undone: it is too large to keep."));
    });
}

void CardsWindow::exportClicked() {
    guarded([&] {
        if (!m_model)
            return;
        // The deck's name is the suggested name of its word list.
        const QString suggested = QFileInfo(m_model->path()).completeBaseName() + QStringLiteral(".csv");
        QString target = m_host.prompts().chooseSaveFile(this, folder(), suggested, QStringLiteral("CSV (*.csv)"));
        if (target.isEmpty())
            return;
        if (!target.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
            target += QStringLiteral(".csv");
        if (QFileInfo::exists(target) &&
            !m_host.prompts().confirm(this, QString::fromLatin1(ApplicationTitle),
                                      tr("The file %1 exists. Write over it?").arg(Refusal::isolated(target))))
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            deck::exportBook(m_model->path().toStdString(), target.toStdString());
        } catch (...) {
            QGuiApplication::restoreOverrideCursor();
            throw;
        }
        QGuiApplication::restoreOverrideCursor();
        showStatus(tr("%1 cards written to %2.").arg(m_model->total()).arg(Refusal::isolated(target)));
    });
}

} // namespace varzelun::shell
