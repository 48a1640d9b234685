// The program's texts through Qt's translation system. The cards window and its dialogs are written
// with English texts in the code (tr()) and shown in Persian from the program's catalogue
// varzelun_fa.qm, whatever the system's language, since the window is Persian throughout; Qt's own
// texts (the labels of the file dialog, the standard buttons OK, Yes, No, Cancel, Show Details...)
// come from Qt's catalogue qtbase_fa.qm in Qt's translations folder (Debian: the package
// qt6-translations-l10n). The review window's texts are its own and go through no catalogue.
//
//   QApplication application(argc, argv);
//   installTranslations(application);
#pragma once

#include <QCoreApplication>
#include <QLocale>

namespace varzelun::shell {

// Loads Qt's catalogue for `locale` (its languages in order of preference, "fa_IR" then "fa") and
// installs it in `application`, which owns it, leaving the application's layout direction left to
// right. Returns false, changing nothing, when no catalogue for the locale is installed; the texts
// then stay English.
bool installQtTranslations(QCoreApplication& application, const QLocale& locale);

// Installs the program's Persian catalogue (from the installed translations folder, else the one
// built into the program) and Qt's Persian catalogue where Qt ships one. Returns false when the
// program's own catalogue could not be loaded.
bool installTranslations(QCoreApplication& application);

// The direction of the language Qt's own texts are shown in: that of the dialogs Qt makes.
Qt::LayoutDirection translatedDirection();

} // namespace varzelun::shell
