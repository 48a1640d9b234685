// Qt's own translations (QtTranslations.h).
#include "QtTranslations.h"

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
    return true;
}

} // namespace varzelun::shell
