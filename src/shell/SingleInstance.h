// One program at a time on the user's session bus. The first process owns the bus name of the
// program's id and answers on the object "/" with the interface "<id>.Instance":
//
//   Show()              bring the review window up
//   ShowCards(s file)   open the cards window, on `file` (an absolute path) when it is not empty
//   SetActivationToken(s token)   the Wayland activation token the later start was given (by the
//                       launcher that started it), for the window that request brings up: a
//                       compositor gives the focus to a window that shows one
//
// A later process hands its request to the owner (handOver) and ends. Calls are taken only from the
// bus's connections of this user; a file named in a request is only opened as a deck, as
// `varzelun --cards FILE` opens it. Without a session bus, or when a call fails, a process runs on
// its own as before.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

namespace varzelun::shell {

// What a start of the program asks for: the review window, or the cards window (on `file`, an
// absolute path, when it is not empty).
struct InstanceRequest {
    bool cards = false;
    QString file;
    // The activation token the start was given (XDG_ACTIVATION_TOKEN), handed over with the request.
    QString activationToken;

    // From the program's arguments (`--cards [FILE]`); a relative FILE is taken from the current folder.
    static InstanceRequest fromArguments(const QStringList& arguments);
};

class SingleInstance final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    SingleInstance(QDBusConnection bus, QString appId, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the bus name; false when the bus is not there or another process owns the name.
    bool claim();
    bool owner() const { return m_owner; }
    // Asks the process that owns the name to do `request`; true when it answered that it did.
    bool handOver(const InstanceRequest& request);

public slots:
    // The D-Bus methods. Each answers at once and makes its request afterwards, from the event loop,
    // so that a dialog the request opens does not keep the caller waiting.
    Q_SCRIPTABLE void Show();
    Q_SCRIPTABLE void ShowCards(const QString& file);
    // Puts `token` where Qt's next activation request on Wayland takes it (and then forgets it).
    Q_SCRIPTABLE void SetActivationToken(const QString& token);

signals:
    void showRequested();
    void cardsRequested(const QString& file);

private:
    bool callerAllowed();

    QDBusConnection m_bus;
    QString m_appId;
    bool m_owner = false;
    bool m_registered = false;
};

} // namespace varzelun::shell
