// The tray icon `CoolTrayIcon1` as the window's handlers use it: hint, blinking, balloons. Texts are
// UTF-8; the front end cuts them to the tray's limits (hint 127 characters, balloon title 63, text 255)
// and shows no balloon for an empty text.
#pragma once

#include <string>

namespace varzelun::window {

// The balloon's icon, numbered as the desktop's balloon flags.
enum class BalloonIcon { None = 0, Information = 1, Warning = 2, Error = 3 };

class Tray {
public:
    virtual ~Tray() = default;

    // True while a tray host shows the icon; without one a hidden window could not be reached.
    virtual bool available() const = 0;
    virtual void setHint(const std::string& hint) = 0;
    // On: image 0 at once and a fresh period, also when already blinking. Off: the image stays.
    virtual void setCycleIcons(bool on) = 0;
    virtual void setIconIndex(int index) = 0;
    // Hides any balloon shown first.
    virtual void showBalloon(const std::string& title, const std::string& text, BalloonIcon icon,
                             int timeoutSeconds) = 0;
    virtual void hideBalloon() = 0;
};

} // namespace varzelun::window
