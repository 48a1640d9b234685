// Qt's own texts in the user's language: the labels of the file dialog and the standard buttons of
// message boxes (OK, Yes, No, Cancel) come from Qt's translation catalogue qtbase_<language>.qm in
// Qt's translations folder (Debian: the package qt6-translations-l10n). The window's own texts are
// Persian already and need no catalogue.
//
//   QApplication application(argc, argv);
//   installQtTranslations(application, QLocale::system());
#pragma once

#include <QCoreApplication>
#include <QLocale>

namespace varzelun::shell {

// Loads Qt's catalogue for `locale` (its languages in order of preference, "fa_IR" then "fa") and
// installs it in `application`, which owns it, leaving the application's layout direction left to
// right. Returns false, changing nothing, when no catalogue for the locale is installed; the texts
// then stay English.
bool installQtTranslations(QCoreApplication& application, const QLocale& locale);

} // namespace varzelun::shell
