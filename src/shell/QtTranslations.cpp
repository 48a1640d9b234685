// Qt's own translations (QtTranslations.h).
#include "QtTranslations.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace varzelun::shell {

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

} // namespace varzelun::shell
