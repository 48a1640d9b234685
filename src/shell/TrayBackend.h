// What the tray icon needs from the desktop: an icon in the notification area with a tooltip and a
// menu, balloons, and the user's clicks. QtTrayBackend speaks to the real desktop; tests replace it,
// since the offscreen platform has no tray.
//
// Texts handed in are plain text; a backend escapes them where its desktop reads markup.
#pragma once

#include "window/Tray.h"

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

namespace varzelun::shell {

using window::BalloonIcon;

class TrayBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True while a tray host shows the icon; without one a hidden window could not be reached.
    virtual bool available() const = 0;
    // StatusNotifierItem hosts report a single activation and never a double click.
    virtual bool activatesOnSingleClick() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    // Replaces any balloon shown; `text` is not empty.
    virtual void showBalloon(const QString& title, const QString& text, BalloonIcon icon, int timeoutMs) = 0;
    virtual void hideBalloon() = 0;

signals:
    void clicked();
    void doubleClicked();
    void balloonClicked();
};

} // namespace varzelun::shell
