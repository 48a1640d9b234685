/*
 * Turns hint, image, balloon and click requests into calls on the tray backend, cutting texts to
 * length before they go out. The backend's signals come back through the constructor's
 * connections: both kinds of activation end in doubleClicked(), and a balloon click is passed on
 * as it is. The timer and callers both change the image through setIconIndex(), so cycling goes on
 * from whichever index was set last.
 */
#include "CoolTrayIcon.h"

#include <QMenu>

namespace varzelun::shell {

QString leftCharacters(const QString& text, int count) {
    qsizetype end = 0;
    for (int taken = 0; end < text.size() && taken < count; ++taken) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        // A pair is two QChars but one taken character: for an emoji followed by "a", a count of 1
        // gives end 2, the whole emoji.
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

CoolTrayIcon::CoolTrayIcon(std::unique_ptr<TrayBackend> backend, QList<QPixmap> iconList, QObject* parent,
                           TimerClock& clock)
    : QObject(parent), m_backend(std::move(backend)), m_iconList(std::move(iconList)), m_cycle(nullptr, clock) {
    m_cycle.setInterval(CycleInterval);
    connect(&m_cycle, &PeriodicTimer::timeout, this, &CoolTrayIcon::cycleTick);
    connect(m_backend.get(), &TrayBackend::doubleClicked, this, &CoolTrayIcon::doubleClicked);
    connect(m_backend.get(), &TrayBackend::clicked, this, [this] {
        if (m_backend->activatesOnSingleClick())
            doubleClicked();
    });
    connect(m_backend.get(), &TrayBackend::balloonClicked, this, &CoolTrayIcon::balloonHintClick);
    if (!m_iconList.isEmpty())
        m_backend->setIcon(QIcon(m_iconList.front()));
    m_backend->show();
}

void CoolTrayIcon::setHint(const QString& hint) {
    m_hint = hint;
    m_backend->setToolTip(leftCharacters(hint, HintLimit));
}

void CoolTrayIcon::setPopupMenu(QMenu* menu) {
    m_menu = menu;
    m_backend->setMenu(menu);
}

void CoolTrayIcon::setCycleIcons(bool on) {
    // Off and on again: a fresh period also when already cycling.
    m_cycle.setEnabled(false);
    if (!on)
        return;
    setIconIndex(0);
    m_cycle.setEnabled(true);
}

void CoolTrayIcon::setIconIndex(int index) {
    // An index outside the list is still stored, but leaves the icon's image alone.
    m_iconIndex = index;
    if (index >= 0 && index < m_iconList.size())
        m_backend->setIcon(QIcon(m_iconList.at(index)));
}

void CoolTrayIcon::cycleTick() {
    if (m_iconList.isEmpty())
        return;
    // With three images, index 2 goes back to 0, since 3 < 3 is false.
    setIconIndex(m_iconIndex + 1 < m_iconList.size() ? m_iconIndex + 1 : 0);
}

void CoolTrayIcon::showBalloon(const QString& title, const QString& text, BalloonIcon icon, int timeoutSeconds) {
    // The backend replaces a balloon that is shown; an empty text only takes it away.
    if (text.isEmpty()) {
        m_backend->hideBalloon();
        return;
    }
    m_backend->showBalloon(leftCharacters(title, BalloonTitleLimit), leftCharacters(text, BalloonTextLimit), icon,
                           timeoutSeconds * 1000);
}

void CoolTrayIcon::hideBalloon() {
    m_backend->hideBalloon();
}

void CoolTrayIcon::doubleClicked() {
    emit dblClick();
    // Read after the signal, so a default action changed by a directly connected slot is the one
    // triggered.
    if (m_menu && m_menu->defaultAction())
        m_menu->defaultAction()->trigger();
}

} // namespace varzelun::shell
