// The window's tray (window::Tray) on the Qt tray icon CoolTrayIcon.
#pragma once

#include "CoolTrayIcon.h"

#include "window/Tray.h"

namespace varzelun::shell {

class WindowTray final : public window::Tray {
public:
    explicit WindowTray(CoolTrayIcon& icon) : m_icon(icon) {}

    bool available() const override { return m_icon.available(); }
    void setHint(const std::string& hint) override { m_icon.setHint(QString::fromStdString(hint)); }
    void setCycleIcons(bool on) override { m_icon.setCycleIcons(on); }
    void setIconIndex(int index) override { m_icon.setIconIndex(index); }
    void showBalloon(const std::string& title, const std::string& text, window::BalloonIcon icon,
                     int timeoutSeconds) override {
        m_icon.showBalloon(QString::fromStdString(title), QString::fromStdString(text), icon, timeoutSeconds);
    }
    void hideBalloon() override { m_icon.hideBalloon(); }

private:
    CoolTrayIcon& m_icon;
};

} // namespace varzelun::shell
