#include "QtPrompts.h"

#include "QtTranslations.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

namespace varzelun::shell {

namespace {

// Room to read a folder of decks: a dialog larger than Qt's default, the columns after the name
// (size, type, date) as wide as their texts each time a folder is listed, and the name the rest, so
// that none is cut short with "...". The user may still widen those columns.
void fitColumns(QFileDialog& dialog) {
    QSize size = dialog.sizeHint().expandedTo(QSize(780, 460));
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    dialog.resize(size);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (view == nullptr || model == nullptr)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const auto fit = [view] {
        for (int column = 1; column < view->header()->count(); ++column)
            view->resizeColumnToContents(column);
    };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, fit);
    fit();
}

// A box laid out in the direction of its text: an English question or message (the renumbering's,
// the engine's) reads left to right with its full stop or question mark at the end, also over the
// right-to-left window; a Persian one right to left.
void followTextDirection(QMessageBox& box, const QString& text) {
    box.setTextFormat(Qt::PlainText);
    box.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

} // namespace

QString QtPrompts::chooseFile(QWidget* parent, const QString& folder, const QString& filter) {
    QFileDialog dialog(parent);
    // In the direction of the language of its texts.
    dialog.setLayoutDirection(translatedDirection());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile returns a typed name of a missing file too; opening it is what fails, with its own message.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // The list of file types names the type by its caption alone; the pattern still filters the files.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDirectory(folder);
    // The generic dialog everywhere: it behaves the same on every desktop and can be driven in tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    fitColumns(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

QString QtPrompts::chooseSaveFile(QWidget* parent, const QString& folder, const QString& name, const QString& filter) {
    // What QFileDialog::getSaveFileName makes ("Save As", a Save button), as the generic dialog that
    // QtPrompts uses everywhere; the caller asks before writing over a file, in its own words.
    QFileDialog dialog(parent);
    dialog.setLayoutDirection(translatedDirection());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(folder);
    dialog.selectFile(name);
    fitColumns(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

bool QtPrompts::confirm(QWidget* parent, const QString& caption, const QString& text) {
    // Standard buttons, so that Qt's translation names them in the user's language.
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    followTextDirection(box, text);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtPrompts::showError(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    followTextDirection(box, text);
    box.exec();
}

void QtPrompts::showDetailedError(QWidget* parent, const QString& caption, const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    followTextDirection(box, text);
    box.setDetailedText(detail);
    box.exec();
}

} // namespace varzelun::shell
