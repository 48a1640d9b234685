// The program's and Qt's translations (QtTranslations.h).
#include "QtTranslations.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace varzelun::shell {

namespace {

const QString Catalogue = QStringLiteral("varzelun_fa");

} // namespace

bool installQtTranslations(QCoreApplication& application, const QLocale& locale) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // A right-to-left catalogue turns the whole application right to left, and Qt then lays out the
    // text of a button in a right-to-left window backwards ("...New card database", "وارد كردن..."
    // with its dots at the wrong end). The program's windows set their own direction, and the
    // dialogs Qt makes for it take the language's (QtPrompts, LongTask), so the application keeps
    // its own.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return true;
}

bool installTranslations(QCoreApplication& application) {
    installQtTranslations(application, QLocale(QLocale::Persian, QLocale::Iran));
    auto* translator = new QTranslator(&application);
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/varzelun/translations"));
    if (!translator->load(Catalogue, installed) && !translator->load(Catalogue, QStringLiteral(":/i18n"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

Qt::LayoutDirection translatedDirection() {
    // Every catalogue of Qt's names the direction of its language by this text (held in variables so
    // that our own catalogue does not take it up).
    const char* context = "QGuiApplication";
    const char* key = "QT_LAYOUT_DIRECTION";
    return QCoreApplication::translate(context, key) == QLatin1String("RTL") ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace varzelun::shell
