#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace varzelun::shell {

namespace {

const QString ObjectPath = QStringLiteral("/");
// A running program that does not answer within this time is taken as not there.
constexpr int CallTimeoutMs = 5000;

QString interfaceName(const QString& appId) {
    return appId + QStringLiteral(".Instance");
}

} // namespace

InstanceRequest InstanceRequest::fromArguments(const QStringList& arguments) {
    InstanceRequest request;
    const qsizetype cards = arguments.indexOf(QStringLiteral("--cards"));
    if (cards <= 0)
        return request;
    request.cards = true;
    const QString file = arguments.value(cards + 1);
    if (!file.isEmpty())
        request.file = QFileInfo(file).absoluteFilePath();
    return request;
}

SingleInstance::SingleInstance(QDBusConnection bus, QString appId, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_appId(std::move(appId)) {}

SingleInstance::~SingleInstance() {
    if (m_owner)
        m_bus.unregisterService(m_appId);
    if (m_registered)
        m_bus.unregisterObject(ObjectPath);
}

// The object goes on the bus before the name, so that a call that finds the name finds the object.
bool SingleInstance::claim() {
    if (!m_bus.isConnected() || m_owner)
        return m_owner;
    if (!m_registered)
        m_registered =
            m_bus.registerObject(ObjectPath, interfaceName(m_appId), this, QDBusConnection::ExportScriptableSlots);
    if (!m_registered)
        return false;
    m_owner = m_bus.registerService(m_appId);
    return m_owner;
}

bool SingleInstance::handOver(const InstanceRequest& request) {
    if (!m_bus.isConnected())
        return false;
    if (!request.activationToken.isEmpty()) {
        // Before the request, on the same connection: the owner has the token when the window comes up.
        QDBusMessage token = QDBusMessage::createMethodCall(m_appId, ObjectPath, interfaceName(m_appId),
                                                            QStringLiteral("SetActivationToken"));
        token << request.activationToken;
        m_bus.call(token, QDBus::BlockWithGui, CallTimeoutMs);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_appId, ObjectPath, interfaceName(m_appId),
                                       request.cards ? QStringLiteral("ShowCards") : QStringLiteral("Show"));
    if (request.cards)
        call << request.file;
    // The owner may be this very process's bus in a test: keep the event loop running meanwhile.
    const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui, CallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A session bus serves one user already; the caller's user is checked all the same, since a bus
// may be configured to let others in.
bool SingleInstance::callerAllowed() {
    if (!calledFromDBus())
        return true;
    const QDBusConnectionInterface* bus = connection().interface();
    if (bus != nullptr) {
        const auto uid = bus->serviceUid(message().service());
        if (uid.isValid() && uid.value() == ::getuid())
            return true;
    }
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the program's own user may ask it."));
    return false;
}

void SingleInstance::Show() {
    if (callerAllowed())
        QMetaObject::invokeMethod(this, &SingleInstance::showRequested, Qt::QueuedConnection);
}

void SingleInstance::ShowCards(const QString& file) {
    if (!callerAllowed())
        return;
    if (!file.isEmpty() && QDir::isRelativePath(file)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("The card database must be named by an absolute path."));
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, file] { emit cardsRequested(file); }, Qt::QueuedConnection);
}

void SingleInstance::SetActivationToken(const QString& token) {
    if (callerAllowed() && !token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

} // namespace varzelun::shell
