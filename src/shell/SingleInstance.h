// One program at a time on the user's session bus. The first process owns the bus name of the
// program's id and answers on the object "/" with the interface "<id>.Instance":
//
//   Show()              bring the review window up
//   ShowCards(s file)   open the cards window, on `file` (an absolute path) when it is not empty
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
