// The tray icon `CoolTrayIcon1`: hint, icon list with cycling, balloons and the user's clicks, on top
// of a TrayBackend that talks to the desktop.
//
// - setHint: the tooltip shows the first 127 characters.
// - setCycleIcons(true): image 0 at once and a fresh 500 ms period (also when already cycling); every
//   tick moves to the next image of the list, back to 0 after the last. Off: the icon keeps the image
//   it shows.
// - showBalloon: hides any balloon first; title cut to 63 characters, text to 255; an empty text shows
//   none; the time-out is given in seconds.
// - dblClick: a double click on the icon, or a single click on hosts that report no double clicks;
//   afterwards the menu's default item is triggered too, as the component did.
#pragma once

#include "PeriodicTimer.h"
#include "TrayBackend.h"

#include <QList>
#include <QObject>
#include <QPixmap>

#include <memory>

class QMenu;

namespace varzelun::shell {

// Cuts `text` to its first `count` characters (code points, never half a surrogate pair).
QString leftCharacters(const QString& text, int count);

class CoolTrayIcon : public QObject {
    Q_OBJECT

public:
    static constexpr int HintLimit = 127;
    static constexpr int BalloonTitleLimit = 63;
    static constexpr int BalloonTextLimit = 255;
    static constexpr int CycleInterval = 500;

    // The cycling runs on `clock`.
    CoolTrayIcon(std::unique_ptr<TrayBackend> backend, QList<QPixmap> iconList, QObject* parent = nullptr,
                 TimerClock& clock = systemClock());

    bool available() const { return m_backend->available(); }

    void setHint(const QString& hint);
    QString hint() const { return m_hint; }
    void setPopupMenu(QMenu* menu);
    void setCycleIcons(bool on);
    bool cycleIcons() const { return m_cycle.enabled(); }
    void setIconIndex(int index);
    int iconIndex() const { return m_iconIndex; }
    void showBalloon(const QString& title, const QString& text, BalloonIcon icon, int timeoutSeconds);
    void hideBalloon();

signals:
    void dblClick();
    void balloonHintClick();

private:
    void doubleClicked();
    void cycleTick();

    std::unique_ptr<TrayBackend> m_backend;
    QList<QPixmap> m_iconList;
    QMenu* m_menu = nullptr;
    QString m_hint;
    int m_iconIndex = 0;
    PeriodicTimer m_cycle;
};

} // namespace varzelun::shell
