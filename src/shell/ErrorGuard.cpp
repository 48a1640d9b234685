#include "ErrorGuard.h"

#include "review/Messages.h"

#include <exception>

namespace varzelun::shell {

QString errorBoxText(const QString& message) {
    return QString::fromStdString(review::errorBoxText(message.toStdString()));
}

void guard(Prompts& prompts, QWidget* parent, const std::function<void()>& body) noexcept {
    QString message;
    try {
        body();
        return;
    } catch (const std::exception& failure) {
        message = QString::fromUtf8(failure.what());
    } catch (...) {
        message = QStringLiteral("Unknown failure");
    }
    try {
        prompts.showError(parent, QString::fromUtf8(ApplicationTitle), errorBoxText(message));
    } catch (...) {
        // Nothing is left to report with; the program carries on with the next event.
    }
}

} // namespace varzelun::shell
