#include "ErrorGuard.h"

#include <exception>

namespace varzelun::shell {

QString errorBoxText(const QString& message) {
    if (message.isEmpty())
        return message;
    // Compare the code of the last character, not of its last UTF-16 unit.
    char32_t last = message.back().unicode();
    if (message.size() >= 2 && message.back().isLowSurrogate() && message.at(message.size() - 2).isHighSurrogate())
        last = QChar::surrogateToUcs4(message.at(message.size() - 2), message.back());
    return last > U'.' ? message + QLatin1Char('.') : message;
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
