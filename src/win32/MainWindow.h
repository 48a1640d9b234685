// The main window `TForm1` as a native Windows window: a small right-to-left dialog (WS_EX_LAYOUTRTL)
// with the notebook `Panel`, whose pages "Default", "Word" and "Mean" are child windows holding the
// controls at the positions they were designed at (96 dpi, scaled for the window's DPI), the hidden
// parts, the timers `Timer` and `Timer1` and the tray icon `CoolTrayIcon1` with `PopupMenu1`.
//
// The behaviour lives in window::TForm1 (src/window); this class is its Win32 front end: it
// implements window::FormView over the controls, known by their names, and forwards every click,
// tray event and timer tick to the handler of the same name. A close request of any kind hides the
// window to the tray (minimises it while no tray holds the icon); only Exit ends the message loop.
//
//   MainWindow window(instance);
//   window.show();
//   for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;)
//       if (!window.handleKey(message)) { TranslateMessage(&message); DispatchMessageW(&message); }
#pragma once

#include "TrayIcon.h"
#include "Win32Prompts.h"
#include "Win32Timer.h"

#include "window/FormView.h"
#include "window/TForm1.h"

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace varzelun::win32 {

class MainWindow final : public window::FormView {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return m_window; }
    // The first showing: FormShow (size, place, hint, page "Default"), then the window appears.
    void show();
    // The window's keys, taken from the message loop before the controls see them: Tab and Shift+Tab
    // in the page's tab order, Enter presses the focused button, Esc the cancel button of the page in
    // view; a memo with the focus keeps Enter and Esc. True when the message was taken.
    bool handleKey(const MSG& message);

    // window::FormView
    void showPage(review::Page page) override;
    void requestClose() override;
    int pageIndex() const override { return m_page; }
    bool isChecked(const char* checkBox) const override;
    void setEnabled(const char* control, bool on) override;
    void setText(const char* control, const std::string& text) override;
    void placeOnScreen() override;
    void restore() override;
    void bringToFront() override;
    void hideToTray() override;
    void minimize() override;
    // Every Windows shell can minimise a window to its task-bar button.
    bool canMinimize() const override { return true; }
    void terminate() override;
    window::CardsPane* cardsPane() override { return nullptr; }

    // A control by its name (`Button1`, `DBMemo1`, ...), null for a name the window has not.
    HWND control(const char* name) const;

private:
    enum class Kind { Label, Button, CheckBox, Memo, Edit };
    enum class Face { Tahoma13, Tahoma19, Times19 };
    // A control as designed: its page (-1: a hidden part of the window itself), position and size
    // at 96 dpi, text, font and the handler of its click.
    struct Design {
        const char* name;
        int page;
        Kind kind;
        const char* text;
        int left, top, width, height;
        DWORD style;
        Face face = Face::Tahoma13;
        void (window::TForm1::*click)() = nullptr;
        bool hidden = false;
        bool maroon = false;
        int glyph = 0;
    };
    struct Control {
        const Design* design;
        HWND window;
        // A memo's own parent, of the memo's layout (a control mirrored unlike its parent has its
        // frame and scroll bar misplaced under Wine); null for the other controls.
        HWND host = nullptr;
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT colours(HDC dc, HWND control);
    void draw(const DRAWITEMSTRUCT& item);

    static const std::vector<Design>& designs();
    void buildControls();
    void buildMenu();
    // The font of `face` at `pixels` (at the window's DPI), made once.
    HFONT font(Face face, int pixels);
    void clearFonts();
    void loadGlyphs();
    // Gives the control the largest font, down from its designed size to MinimumPixels, in which its
    // text fits the room the control has for it, so that no glyph is cut off whatever the font's
    // widths are (Tahoma's are not everywhere Windows' own).
    void fit(const Control& control);
    void layout();
    void readInDirectionOf(Control& memo, const std::wstring& text);
    Control createControl(const Design& design, int id, bool leftToRight);
    int scaled(int pixels) const;
    const Control* find(HWND window) const;
    const Control* find(const char* name) const;
    Control* findMutable(const char* name);
    // The page's controls in tab order.
    std::vector<HWND> tabOrder(int page) const;
    HWND focusedControl() const;
    void focus(HWND control);
    void clickControl(int id);
    void trayEvent(WPARAM wParam, LPARAM lParam);
    void showMenu(POINT at);

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    std::array<HWND, 3> m_pages{};
    int m_page = 0;
    UINT m_dpi = 96;
    std::map<std::pair<Face, int>, HFONT> m_fonts;
    std::vector<Control> m_controls;
    HMENU m_menu = nullptr;
    std::array<HICON, 2> m_trayImages{};
    std::array<HICON, 2> m_glyphs{};
    UINT m_taskbarCreated = 0;
    // The control that had the focus when the window was last deactivated; it gets it back.
    HWND m_savedFocus = nullptr;
    bool m_shown = false;
    bool m_terminating = false;
    std::unique_ptr<Win32Prompts> m_prompts;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<Win32Timer> m_timer;
    std::unique_ptr<Win32Timer> m_timer1;
    // The behaviour; made last, once every control exists.
    std::unique_ptr<window::TForm1> m_form;
};

} // namespace varzelun::win32
