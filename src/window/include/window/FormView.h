// What the window's handlers ask of the front end's main window: the notebook's pages, the controls
// by their names (`Button3`, `speed`, `DBMemo1`, ...), and the window itself. Texts are UTF-8.
#pragma once

#include "review/Review.h"

#include <string>

namespace varzelun::window {

class CardsPane;

class FormView : public review::ReviewWindow {
public:
    // review::ReviewWindow: showPage(page) shows that page of the notebook; when the focus was on a
    // control of the notebook it moves to the first control of the new page in tab order.
    // requestClose() asks the window to close, which the front end hands to TForm1::FormClose.

    virtual int pageIndex() const = 0;
    virtual bool isChecked(const char* checkBox) const = 0;
    virtual void setEnabled(const char* control, bool on) = 0;
    // Shows `text` as plain text in a label, memo or edit box.
    virtual void setText(const char* control, const std::string& text) = 0;

    // Sizes the window to its shown size and centres it on the screen.
    virtual void placeOnScreen() = 0;
    // Shows the window again as it was when hidden or minimised; nothing when it is shown.
    virtual void restore() = 0;
    // Raises the window above the program's other windows and asks the window system to give it the
    // focus (on Wayland through its activation protocol).
    virtual void bringToFront() = 0;
    // Hides the window, its taskbar button included; only the tray icon remains.
    virtual void hideToTray() = 0;
    virtual void minimize() = 0;
    // Whether the window system can minimise the window and give the user a way back to it (a
    // taskbar); false with no window manager, or where a minimised window cannot be brought back by
    // the program itself.
    virtual bool canMinimize() const = 0;
    // Ends the program's event loop; the window then closes for good.
    virtual void terminate() = 0;
    // The cards window while one is open, else null.
    virtual CardsPane* cardsPane() = 0;
};

} // namespace varzelun::window
