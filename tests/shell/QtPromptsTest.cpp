// The real open-file dialog: its list of file types names the card databases by their caption
// alone, the pattern still picks the files it lists, and it starts in the folder it is given.
#include "QtPrompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
};

QTEST_MAIN(QtPromptsTest)
#include "QtPromptsTest.moc"
