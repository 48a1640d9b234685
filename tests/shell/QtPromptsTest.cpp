// The real open-file dialog: its list of file types names the card databases by their caption
// alone, the pattern still picks the files it lists, it starts in the folder it is given, and its
// columns are wide enough to read. The question box's standard buttons, and Qt's own translation
// naming them in Persian.
#include "QtPrompts.h"
#include "QtTranslations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

using namespace varzelun::shell;

class QtPromptsTest : public QObject {
    Q_OBJECT

private slots:
    void fileDialogShowsTheFilterCaption() {
        QTemporaryDir folder;
        for (const char* name : {"cards.mdb", "notes.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QString caption;
        QStringList listed;
        QString openedIn;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            openedIn = dialog->directory().absolutePath();
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                caption = types->currentText();
            auto* model = dialog->findChild<QFileSystemModel*>();
            QTRY_VERIFY(model != nullptr && model->rowCount(model->index(folder.path())) > 0);
            const QModelIndex root = model->index(folder.path());
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QModelIndex index = model->index(row, 0, root);
                // The model keeps filtered files as disabled rows when it does not hide them.
                if (model->flags(index) & Qt::ItemIsEnabled)
                    listed << model->fileName(index);
            }
            dialog->reject();
        });
        QtPrompts prompts;
        const QString chosen =
            prompts.chooseFile(nullptr, folder.path(), QString::fromUtf8("بانك اكسس") + QStringLiteral(" (*.mdb)"));
        QVERIFY(chosen.isEmpty());
        QCOMPARE(caption, QString::fromUtf8("بانك اكسس"));
        QCOMPARE(listed, QStringList{QStringLiteral("cards.mdb")});
        QCOMPARE(openedIn, QDir(folder.path()).absolutePath());
    }

    // Every column is at least as wide as its texts once the folder is listed: no name, size, type or
    // date is cut short.
    void fileDialogColumnsFitTheirTexts() {
        QTemporaryDir folder;
        for (const char* name : {"A rather long name of a card database for reading.mdb", "short.mdb"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(115000, 'x'));
        }
        QList<int> widths;
        QList<int> needed;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* model = dialog->findChild<QFileSystemModel*>();
            QTRY_VERIFY(view != nullptr && model != nullptr && model->rowCount(model->index(folder.path())) == 2);
            QTest::qWait(50); // the columns fit after the model says the folder is loaded
            for (int column = 0; column < view->header()->count(); ++column) {
                widths << view->columnWidth(column);
                needed << std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                                   view->header()->sectionSizeHint(column));
            }
            dialog->reject();
        });
        QtPrompts prompts;
        prompts.chooseFile(nullptr, folder.path(), QStringLiteral("Decks (*.mdb)"));
        QCOMPARE(widths.size(), 4);
        for (int column = 0; column < widths.size(); ++column)
            QVERIFY2(
                widths[column] >= needed[column],
                qPrintable(
                    QStringLiteral("column %1: %2 of %3 pixels").arg(column).arg(widths[column]).arg(needed[column])));
    }

    // The save dialog: a save dialog's title and button, in the folder given, with the suggested
    // name typed in; accepting it gives that file's path.
    void saveDialogSuggestsTheName() {
        QTemporaryDir folder;
        QString title;
        QString accept;
        bool saving = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            title = dialog->windowTitle();
            saving = dialog->acceptMode() == QFileDialog::AcceptSave;
            auto* box = dialog->findChild<QDialogButtonBox*>();
            QPushButton* save = box != nullptr ? box->button(QDialogButtonBox::Save) : nullptr;
            if (save == nullptr) {
                dialog->reject();
                return;
            }
            accept = save->text();
            save->click();
        });
        QtPrompts prompts;
        const QString chosen =
            prompts.chooseSaveFile(nullptr, folder.path(), QStringLiteral("deck.csv"), QStringLiteral("CSV (*.csv)"));
        QVERIFY(saving);
        QCOMPARE(title, QStringLiteral("Save As"));
        QCOMPARE(accept, QStringLiteral("&Save"));
        QCOMPARE(chosen, QDir(folder.path()).absoluteFilePath(QStringLiteral("deck.csv")));
    }

    // The detail of an error box is behind its details button, not in its text.
    void detailedErrorKeepsTheDetailBehindAButton() {
        QString text;
        QString detail;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            text = box->text();
            detail = box->detailedText();
            box->accept();
        });
        QtPrompts prompts;
        prompts.showDetailedError(nullptr, QStringLiteral("Varzelun"), QString::fromUtf8("كار انجام نشد."),
                                  QStringLiteral("deck.mdb: the word is empty."));
        QCOMPARE(text, QString::fromUtf8("كار انجام نشد."));
        QCOMPARE(detail, QStringLiteral("deck.mdb: the word is empty."));
    }

    void confirmAsksYesOrNo_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Yes") << QStringLiteral("&Yes") << true;
        QTest::newRow("No") << QStringLiteral("&No") << false;
        QTest::newRow("Escape") << QString() << false;
    }
    void confirmAsksYesOrNo() {
        QFETCH(QString, press);
        QFETCH(bool, answer);
        QStringList buttons;
        QString defaultButton;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            QPushButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
                if (button->text() == press)
                    chosen = qobject_cast<QPushButton*>(button);
            }
            buttons.sort();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (chosen != nullptr)
                chosen->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QtPrompts prompts;
        QCOMPARE(prompts.confirm(nullptr, QStringLiteral("Varzelun"), QStringLiteral("Renumber?")), answer);
        QCOMPARE(buttons, (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}));
        QCOMPARE(defaultButton, QStringLiteral("&Yes"));
    }

    // Over the right-to-left window, a box reads in the direction of its text.
    void boxesFollowTheirTextsDirection_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("direction");
        QTest::newRow("English question")
            << false << QStringLiteral("Are you confirm to set all time?") << int(Qt::LeftToRight);
        QTest::newRow("English error") << true << QStringLiteral("column 'ltime' is not an integer.")
                                       << int(Qt::LeftToRight);
        QTest::newRow("Persian error") << true
                                       << QString::fromUtf8(
                                              "\u0641\u0627\u064A\u0644 \u067E\u064A\u062F\u0627 \u0646\u0634\u062F.")
                                       << int(Qt::RightToLeft);
    }
    void boxesFollowTheirTextsDirection() {
        QFETCH(bool, error);
        QFETCH(QString, text);
        QFETCH(int, direction);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        int seen = -1;
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = int(box->layoutDirection());
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        QtPrompts prompts;
        if (error)
            prompts.showError(&window, QStringLiteral("Varzelun"), text);
        else
            prompts.confirm(&window, QStringLiteral("Confirm"), text);
        QCOMPARE(seen, direction);
    }

    // Last, since it leaves the application translated: on a Persian system the standard buttons
    // read in Persian; for a language Qt has no catalogue of, nothing changes.
    void qtTranslationNamesTheStandardButtons() {
        QVERIFY(!installQtTranslations(*QCoreApplication::instance(), QLocale(QLocale::Zulu)));
        QCOMPARE(QMessageBox(QMessageBox::Question, {}, {}, QMessageBox::Yes).button(QMessageBox::Yes)->text(),
                 QStringLiteral("&Yes"));
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + QStringLiteral("/qtbase_fa.qm")))
            QSKIP("Qt's Persian catalogue is not installed (Debian: qt6-translations-l10n)");
        QVERIFY(installQtTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("fa_IR"))));
        QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
            const QString text = box.button(button)->text();
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))), qPrintable(text));
        }
        // The catalogue leaves the application left to right: an application turned right to left
        // draws the texts of buttons in the right-to-left windows backwards.
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }
};

QTEST_MAIN(QtPromptsTest)
#include "QtPromptsTest.moc"
