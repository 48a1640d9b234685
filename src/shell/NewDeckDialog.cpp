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

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QSpinBox* spinBox(QWidget* parent, const char* name, std::int64_t value, std::int64_t low, std::int64_t high) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(static_cast<int>(low), static_cast<int>(high));
    box->setValue(static_cast<int>(value));
    return box;
}

} // namespace

NewDeckDialog::NewDeckDialog(Prompts& prompts, const QString& folder, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_folder(folder) {
    setObjectName(QStringLiteral("newDeckDialog"));
    setWindowTitle(QStringLiteral("New card database..."));
    setLayoutDirection(Qt::RightToLeft);
    const deck::DeckSettings defaults;
    auto* form = new QFormLayout(this);

    const auto withBrowse = [&](QLineEdit*& edit, const char* objectName, const QString& filter, const char* label) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(objectName));
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setAccessibleName(text(label));
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        browse->setAccessibleName(text(label));
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(browse);
        form->addRow(text(label), row);
        QLineEdit* target = edit;
        connect(browse, &QPushButton::clicked, this, [this, target, filter] {
            const QString chosen = m_prompts.chooseFile(this, m_folder, filter);
            if (!chosen.isEmpty())
                target->setText(QDir::toNativeSeparators(chosen));
        });
    };
    withBrowse(path, "path", text("بانك اكسس") + QStringLiteral(" (*.mdb)"), "فايل بانك:");
    withBrowse(words, "words", QStringLiteral("CSV (*.csv)"), "فهرست كلمات (اختياري):");
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("name"));
    name->setAccessibleName(text("نام بانك"));
    name->setPlaceholderText(text("نام فايل"));
    form->addRow(text("نام بانك:"), name);
    cycleTime = spinBox(this, "cycleTime", defaults.cycleTime, 0, deck::MaxPeriodMinutes);
    cycleTime->setAccessibleName(text("دوره زماني به دقيقه"));
    form->addRow(text("دوره زماني (دقيقه):"), cycleTime);
    batch = spinBox(this, "batch", defaults.batch, 1, deck::MaxBatch);
    batch->setAccessibleName(text("تعداد نمايش كارت"));
    form->addRow(text("تعداد نمايش كارت:"), batch);
    messageCycle = spinBox(this, "messageCycle", defaults.messageCycle, 0, deck::MaxPeriodMinutes);
    messageCycle->setAccessibleName(text("نمايش پيام به دقيقه"));
    form->addRow(text("نمايش پيام (دقيقه):"), messageCycle);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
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
    if (!typed.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
        typed += QStringLiteral(".mdb");
    return QFileInfo(QDir(m_folder), typed).absoluteFilePath();
}

deck::NewDeck NewDeckDialog::deck() const {
    deck::NewDeck deck;
    deck.path = deckPath().toStdString();
    const QString list = words->text().trimmed();
    if (!list.isEmpty())
        deck.words = QFileInfo(QDir(m_folder), list).absoluteFilePath().toStdString();
    if (!name->text().isEmpty())
        deck.settings.name = name->text().toStdString();
    deck.settings.cycleTime = cycleTime->value();
    deck.settings.batch = batch->value();
    deck.settings.messageCycle = messageCycle->value();
    return deck;
}

} // namespace varzelun::shell
