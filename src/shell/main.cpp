// Project1, the program `varzelun`: the application titled "Varzelun", its main window TForm1 with
// the real dialogs and tray, and the message loop. The program lives in the tray: closing the window
// only hides it, so the loop ends only through Exit.
//
//   varzelun                  the review window
//   varzelun --cards [FILE]   the cards window, on FILE (connecting the review to it) or empty
//
// One program runs at a time (SingleInstance.h): a start while one runs hands its request to it and
// ends with status 0.
#include "AppId.h"
#include "ErrorGuard.h"
#include "Fonts.h"
#include "QtPrompts.h"
#include "QtTranslations.h"
#include "QtTrayBackend.h"
#include "SingleInstance.h"
#include "TForm1.h"
#include "TrayImages.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    using namespace varzelun::shell;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(windowIcon());
    // The cards window and its dialogs in Persian, with the file dialogs and the standard buttons.
    installTranslations(application);

    InstanceRequest request = InstanceRequest::fromArguments(QApplication::arguments());
    // The launcher's activation token: Qt gives it to the compositor with this process's first
    // window; a running program is handed it with the request.
    request.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    SingleInstance instance(QDBusConnection::sessionBus(), QString::fromLatin1(AppId));
    if (!instance.claim() && instance.handOver(request))
        return 0;

    addTahoma();
    TForm1 form(std::make_unique<QtPrompts>(), std::make_unique<QtTrayBackend>());
    QObject::connect(&instance, &SingleInstance::showRequested, &form, &TForm1::Show1Click);
    QObject::connect(&instance, &SingleInstance::cardsRequested, &form,
                     [&form](const QString& file) { form.showCards(file); });
    if (request.cards) {
        // The review stays in the tray; without a tray it comes up too, behind the cards window, so
        // that it can be reached (a window manager may hide every window of a program whose first
        // window starts minimised, the cards window with it).
        if (!form.CoolTrayIcon1->available())
            form.show();
        form.showCards(request.file);
    } else {
        form.show();
    }
    return QApplication::exec();
}
