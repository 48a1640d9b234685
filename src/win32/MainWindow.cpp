#include "MainWindow.h"

#include "Resources.h"
#include "SingleInstance.h"
#include "WideText.h"
#include "WindowIds.h"

#include <commctrl.h>
#include <usp10.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace varzelun::win32 {

namespace {

constexpr int DesignedWidth = 650;
constexpr int DesignedHeight = 303;
constexpr int ShownWidth = 350;
constexpr int ShownHeight = 300;
constexpr UINT DesignDpi = 96;
constexpr int GlyphSize = 16;
constexpr int GlyphGap = 4;
// The smallest character height a text is shrunk to; below it, letters stop being readable.
constexpr int MinimumPixels = 8;

constexpr const wchar_t* PageClass = L"Varzelun.Page";
// The controls' ids start here, in the order of the layout's table.
constexpr int FirstControlId = 100;
constexpr UINT_PTR TimerId = 1;
constexpr UINT_PTR Timer1Id = 2;
constexpr UINT_PTR CycleTimerId = 3;
constexpr UINT ShowItem = 1;
constexpr UINT ExitItem = 2;

const COLORREF Maroon = RGB(0x80, 0x00, 0x00);

// The system's functions for per-monitor DPI where it has them (Windows 10 and later).
using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename Function> Function userFunction(const char* name) {
    FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name);
    Function function = nullptr;
    static_assert(sizeof(function) == sizeof(found));
    std::memcpy(&function, &found, sizeof(function));
    return function;
}

UINT dpiOf(HWND window) {
    static const auto forWindow = userFunction<DpiForWindow>("GetDpiForWindow");
    if (forWindow != nullptr && window != nullptr) {
        if (const UINT dpi = forWindow(window))
            return dpi;
    }
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : DesignDpi;
}

RECT outerRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) {
    static const auto adjust = userFunction<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT rect{0, 0, clientWidth, clientHeight};
    if (adjust != nullptr)
        adjust(&rect, style, FALSE, exStyle, dpi);
    else
        ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return rect;
}

HICON loadIcon(HINSTANCE instance, int id, int size) {
    return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

// The width of `text` as drawn: joined and shaped (GetTextExtentPoint32W measures Arabic letters in
// their isolated forms, which are wider).
int shapedWidth(HDC dc, const std::wstring& text) {
    if (text.empty())
        return 0;
    SCRIPT_STRING_ANALYSIS analysis = nullptr;
    const int length = static_cast<int>(text.size());
    if (FAILED(::ScriptStringAnalyse(dc, text.c_str(), length, length * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK, 0,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, &analysis))) {
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.c_str(), length, &extent);
        return extent.cx;
    }
    const SIZE* size = ::ScriptString_pSize(analysis);
    const int width = size != nullptr ? size->cx : 0;
    ::ScriptStringFree(&analysis);
    return width;
}

std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The window is mirrored (its caption and frame right to left); its pages are not, so that their
// controls stand at their designed distances from the left edge, and each control is mirrored on
// its own (an English memo not).
constexpr DWORD WindowExStyle = WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT | WS_EX_CONTROLPARENT;

} // namespace

MainWindow::MainWindow(HINSTANCE instance) : m_instance(instance) {
    WNDCLASSEXW mainClass{};
    mainClass.cbSize = sizeof(mainClass);
    mainClass.lpfnWndProc = &MainWindow::windowProc;
    mainClass.hInstance = instance;
    mainClass.hIcon = loadIcon(instance, VARZELUN_ICON, ::GetSystemMetrics(SM_CXICON));
    mainClass.hIconSm = loadIcon(instance, VARZELUN_ICON, ::GetSystemMetrics(SM_CXSMICON));
    mainClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    mainClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    mainClass.lpszClassName = MainWindowClass;
    ::RegisterClassExW(&mainClass);
    WNDCLASSEXW pageClass{};
    pageClass.cbSize = sizeof(pageClass);
    pageClass.lpfnWndProc = &MainWindow::pageProc;
    pageClass.hInstance = instance;
    pageClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The notebook's background: the highlight colour of buttons.
    pageClass.hbrBackground = ::GetSysColorBrush(COLOR_3DHILIGHT);
    pageClass.lpszClassName = PageClass;
    ::RegisterClassExW(&pageClass);

    const UINT dpi = dpiOf(nullptr);
    const RECT outer =
        outerRect(::MulDiv(DesignedWidth, static_cast<int>(dpi), DesignDpi),
                  ::MulDiv(DesignedHeight, static_cast<int>(dpi), DesignDpi), WindowStyle, WindowExStyle, dpi);
    m_window = ::CreateWindowExW(WindowExStyle, MainWindowClass, wide(window::Caption).c_str(), WindowStyle,
                                 CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                                 nullptr, nullptr, instance, this);
    if (m_window == nullptr)
        throw std::runtime_error("The main window could not be made");
    m_dpi = dpiOf(m_window);
    // A program started with more rights still hears that the task bar was made again.
    m_taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    ::ChangeWindowMessageFilterEx(m_window, m_taskbarCreated, MSGFLT_ALLOW, nullptr);
    ::ChangeWindowMessageFilterEx(m_window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);

    m_trayImages = {loadIcon(instance, VARZELUN_TRAY0, 16), loadIcon(instance, VARZELUN_TRAY1, 16)};
    loadGlyphs();

    buildControls();
    buildMenu();
    layout();

    m_timer = std::make_unique<Win32Timer>(m_window, TimerId, [this] { m_form->TimerTimer(); });
    m_timer1 = std::make_unique<Win32Timer>(m_window, Timer1Id, [this] { m_form->Timer1Timer(); });
    m_tray = std::make_unique<TrayIcon>(m_window, m_trayImages, CycleTimerId);
    m_prompts = std::make_unique<Win32Prompts>(m_window);
    m_form = std::make_unique<window::TForm1>(*this, *m_tray, *m_timer, *m_timer1, *m_prompts);
    setText("SQLM", m_form->SQLM);
    m_savedFocus = control("Button1");
}

MainWindow::~MainWindow() {
    // The behaviour's data sets tell the controls of their changes until it is gone.
    m_form.reset();
    m_tray.reset();
    m_timer.reset();
    m_timer1.reset();
    if (m_window != nullptr)
        ::DestroyWindow(m_window);
    if (m_menu != nullptr)
        ::DestroyMenu(m_menu);
    clearFonts();
    for (HICON icon : {m_trayImages[0], m_trayImages[1], m_glyphs[0], m_glyphs[1]}) {
        if (icon != nullptr)
            ::DestroyIcon(icon);
    }
}

// The answer buttons' glyphs at the window's DPI, from the sizes the icon files hold.
void MainWindow::loadGlyphs() {
    for (HICON& glyph : m_glyphs) {
        if (glyph != nullptr)
            ::DestroyIcon(glyph);
    }
    m_glyphs = {loadIcon(m_instance, VARZELUN_OK_GLYPH, scaled(GlyphSize)),
                loadIcon(m_instance, VARZELUN_CANCEL_GLYPH, scaled(GlyphSize))};
}

int MainWindow::scaled(int pixels) const {
    return ::MulDiv(pixels, static_cast<int>(m_dpi), DesignDpi);
}

void MainWindow::clearFonts() {
    for (auto& [key, made] : m_fonts)
        ::DeleteObject(made);
    m_fonts.clear();
}

HFONT MainWindow::font(Face face, int pixels) {
    auto found = m_fonts.find({face, pixels});
    if (found != m_fonts.end())
        return found->second;
    // A negative height asks for the height of the characters, with the Arabic character set.
    HFONT made = ::CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ARABIC_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               face == Face::Times19 ? L"Times New Roman" : L"Tahoma");
    m_fonts.emplace(std::pair{face, pixels}, made);
    return made;
}

void MainWindow::fit(const Control& each) {
    const Design& design = *each.design;
    const int designed = scaled(design.face == Face::Tahoma13 ? 13 : 19);
    if (design.kind == Kind::Memo || design.kind == Kind::Edit) {
        ::SendMessageW(each.window, WM_SETFONT, reinterpret_cast<WPARAM>(font(design.face, designed)), TRUE);
        return;
    }
    RECT box{};
    ::GetClientRect(each.window, &box);
    int room = box.right - box.left;
    // A button's frame and glyph and a check box's box with its gap take part of the width.
    if (design.kind == Kind::Button)
        room -= scaled(design.glyph != 0 ? 6 + GlyphSize + GlyphGap : 6);
    else if (design.kind == Kind::CheckBox)
        room -= scaled(18);
    const std::wstring text = windowText(each.window);
    HDC dc = ::GetDC(each.window);
    int pixels = designed;
    for (; pixels > scaled(MinimumPixels); --pixels) {
        HGDIOBJ before = ::SelectObject(dc, font(design.face, pixels));
        const int width = shapedWidth(dc, text);
        ::SelectObject(dc, before);
        if (width <= room)
            break;
    }
    ::ReleaseDC(each.window, dc);
    ::SendMessageW(each.window, WM_SETFONT, reinterpret_cast<WPARAM>(font(design.face, pixels)), TRUE);
}

MainWindow::Control MainWindow::createControl(const Design& design, int id, bool leftToRight) {
    const wchar_t* windowClass = design.kind == Kind::Label                               ? L"STATIC"
                                 : design.kind == Kind::Memo || design.kind == Kind::Edit ? L"EDIT"
                                                                                          : L"BUTTON";
    HWND parent = design.page < 0 ? m_window : m_pages[static_cast<std::size_t>(design.page)];
    // Labels and buttons draw their own texts (draw()): the system's controls centre and wrap a text
    // by the widths of its letters unjoined, which under some systems cuts Persian words off.
    DWORD style = design.style;
    if (design.kind == Kind::Label)
        style = SS_OWNERDRAW;
    else if (design.kind == Kind::Button)
        style = BS_OWNERDRAW | WS_TABSTOP;
    else if (leftToRight)
        style = (style & ~DWORD{ES_LEFT | ES_CENTER}) | ES_RIGHT;
    style |= WS_CHILD | (design.hidden ? 0 : WS_VISIBLE);
    // The scroll bar of an English memo stays on the left, where the right-to-left window has it.
    DWORD exStyle = 0;
    HWND host = nullptr;
    if (design.kind == Kind::Memo) {
        host = ::CreateWindowExW(leftToRight ? 0 : WS_EX_LAYOUTRTL, PageClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                 parent, nullptr, m_instance, this);
        parent = host;
        exStyle = leftToRight ? WS_EX_LEFTSCROLLBAR : 0;
    } else if (design.page >= 0) {
        exStyle = WS_EX_LAYOUTRTL;
    }
    HWND made = ::CreateWindowExW(exStyle, windowClass, wide(design.text).c_str(), style, 0, 0, 0, 0, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), m_instance, nullptr);
    return {&design, made, host};
}

void MainWindow::buildControls() {
    for (std::size_t page = 0; page < m_pages.size(); ++page) {
        // Only the page in view is visible, so only its controls take the focus and the keys.
        m_pages[page] = ::CreateWindowExW(WS_EX_CONTROLPARENT, PageClass, L"",
                                          WS_CHILD | WS_CLIPSIBLINGS | (page == 0 ? WS_VISIBLE : 0), 0, 0, 0, 0,
                                          m_window, nullptr, m_instance, this);
    }
    int id = FirstControlId;
    for (const Design& design : designs())
        m_controls.push_back(createControl(design, id++, false));
    // Disabled until a card database is connected; nothing disables them again.
    for (const char* name : window::ConnectedControls)
        ::EnableWindow(control(name), FALSE);
}

void MainWindow::buildMenu() {
    // The tray's menu reads left to right, as its English items do.
    m_menu = ::CreatePopupMenu();
    ::AppendMenuW(m_menu, MF_STRING, ShowItem, L"Show");
    ::AppendMenuW(m_menu, MF_STRING, ExitItem, L"Exit");
    ::SetMenuDefaultItem(m_menu, ShowItem, FALSE);
}

// The pages fill the client area; each control keeps its designed distance from the page's left edge.
void MainWindow::layout() {
    RECT client{};
    ::GetClientRect(m_window, &client);
    for (HWND page : m_pages)
        ::MoveWindow(page, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
    for (const Control& each : m_controls) {
        const Design& design = *each.design;
        if (design.page < 0)
            continue;
        const RECT place{scaled(design.left), scaled(design.top), scaled(design.left + design.width),
                         scaled(design.top + design.height)};
        if (each.host != nullptr) {
            ::MoveWindow(each.host, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
            ::MoveWindow(each.window, 0, 0, place.right - place.left, place.bottom - place.top, TRUE);
        } else {
            ::MoveWindow(each.window, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        }
    }
    for (const Control& each : m_controls)
        fit(each);
}

const MainWindow::Control* MainWindow::find(HWND window) const {
    for (const Control& each : m_controls) {
        if (each.window == window)
            return &each;
    }
    return nullptr;
}

MainWindow::Control* MainWindow::findMutable(const char* name) {
    for (Control& each : m_controls) {
        if (std::strcmp(each.design->name, name) == 0)
            return &each;
    }
    return nullptr;
}

const MainWindow::Control* MainWindow::find(const char* name) const {
    for (const Control& each : m_controls) {
        if (std::strcmp(each.design->name, name) == 0)
            return &each;
    }
    return nullptr;
}

HWND MainWindow::control(const char* name) const {
    const Control* found = find(name);
    return found != nullptr ? found->window : nullptr;
}

void MainWindow::show() {
    if (!m_shown) {
        m_shown = true;
        m_form->FormShow();
    }
    ::ShowWindow(m_window, SW_SHOW);
    ::SetForegroundWindow(m_window);
    focus(m_savedFocus);
}

// --- window::FormView ---

void MainWindow::showPage(review::Page page) {
    const int index = static_cast<int>(page);
    const HWND focused = focusedControl();
    bool inNotebook = false;
    for (HWND each : m_pages)
        inNotebook = inNotebook || (focused != nullptr && ::IsChild(each, focused));
    m_page = index;
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        ::ShowWindow(m_pages[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    // The focus follows to the first control of the new page in tab order.
    if (inNotebook)
        focus(tabOrder(index).front());
}

void MainWindow::requestClose() {
    ::SendMessageW(m_window, WM_CLOSE, 0, 0);
}

bool MainWindow::isChecked(const char* checkBox) const {
    HWND box = control(checkBox);
    return box != nullptr && ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::setEnabled(const char* name, bool on) {
    if (HWND window = control(name)) {
        ::EnableWindow(window, on ? TRUE : FALSE);
        ::InvalidateRect(window, nullptr, TRUE);
    }
}

void MainWindow::setText(const char* name, const std::string& text) {
    Control* found = findMutable(name);
    if (found == nullptr)
        return;
    std::wstring shown = wide(text);
    if (found->design->kind == Kind::Memo) {
        shown = editLines(shown);
        // Setting a memo's text scrolls it back to the top; only a new text does.
        if (windowText(found->window) == shown)
            return;
        readInDirectionOf(*found, shown);
    }
    ::SetWindowTextW(found->window, shown.c_str());
    fit(*found);
    // A label drawn on the page's colour leaves no trace of a longer text before.
    ::InvalidateRect(found->window, nullptr, TRUE);
}

// A memo reads in the direction of its text, aligned to the right either way: an English
// explanation left to right with its full stop at its end (the memo then unmirrored, its scroll bar
// on the right), a Persian one right to left. A memo cannot change its layout once made, so it is
// made again in the other one, at its place, with its font and the focus if it had it.
void MainWindow::readInDirectionOf(Control& memo, const std::wstring& text) {
    const bool leftToRight = !text.empty() && !startsRightToLeft(text);
    const bool mirrored = (::GetWindowLongPtrW(memo.window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    if (mirrored != leftToRight)
        return;
    const int id = FirstControlId + static_cast<int>(&memo - m_controls.data());
    const bool focused = ::GetFocus() == memo.window;
    const Control old = memo;
    memo = createControl(*memo.design, id, leftToRight);
    ::SetWindowPos(memo.host, old.host, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (m_savedFocus == old.window)
        m_savedFocus = memo.window;
    ::DestroyWindow(old.host);
    layout();
    if (focused)
        ::SetFocus(memo.window);
}

// 350 x 300 outside at 96 dpi, frame included, centred on the screen the window is on.
void MainWindow::placeOnScreen() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(m_window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    const int width = scaled(ShownWidth);
    const int height = scaled(ShownHeight);
    ::SetWindowPos(m_window, nullptr, screen.left + (screen.right - screen.left - width) / 2,
                   screen.top + (screen.bottom - screen.top - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::restore() {
    if (::IsWindowVisible(m_window) && !::IsIconic(m_window))
        return;
    ::ShowWindow(m_window, ::IsIconic(m_window) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(m_window);
}

void MainWindow::bringToFront() {
    ::SetForegroundWindow(m_window);
    ::BringWindowToTop(m_window);
}

void MainWindow::hideToTray() {
    // A hidden window has no taskbar button.
    ::ShowWindow(m_window, SW_HIDE);
}

void MainWindow::minimize() {
    ::ShowWindow(m_window, SW_MINIMIZE);
}

void MainWindow::terminate() {
    m_terminating = true;
    ::PostQuitMessage(0);
}

// --- keys and focus ---

HWND MainWindow::focusedControl() const {
    const HWND focused = ::GetFocus();
    if (focused != nullptr && find(focused) != nullptr)
        return focused;
    // While the window is not active, the control it gives the focus back to.
    return ::GetActiveWindow() == m_window ? nullptr : m_savedFocus;
}

void MainWindow::focus(HWND control) {
    if (control == nullptr)
        return;
    m_savedFocus = control;
    if (::GetActiveWindow() == m_window)
        ::SetFocus(control);
}

bool MainWindow::handleKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || (message.hwnd != m_window && !::IsChild(m_window, message.hwnd)))
        return false;
    if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0)
        return false;
    const Control* focused = find(::GetFocus());
    const bool inMemo = focused != nullptr && focused->design->kind == Kind::Memo;
    switch (message.wParam) {
    case VK_TAB: {
        std::vector<HWND> order = tabOrder(m_page);
        if (::GetKeyState(VK_SHIFT) < 0)
            std::reverse(order.begin(), order.end());
        const auto at = std::find(order.begin(), order.end(), ::GetFocus());
        // The next control that can take the focus, after the focused one (from the first when none is).
        const std::size_t start = at == order.end() ? order.size() - 1 : static_cast<std::size_t>(at - order.begin());
        for (std::size_t step = 1; step <= order.size(); ++step) {
            HWND next = order[(start + step) % order.size()];
            if (::IsWindowEnabled(next) && ::IsWindowVisible(next)) {
                focus(next);
                if (const Control* memo = find(next); memo != nullptr && memo->design->kind == Kind::Memo)
                    ::SendMessageW(next, EM_SETSEL, 0, 0);
                break;
            }
        }
        return true;
    }
    case VK_RETURN:
        if (focused != nullptr && focused->design->kind == Kind::Button && ::IsWindowEnabled(focused->window))
            ::SendMessageW(focused->window, BM_CLICK, 0, 0);
        return true;
    case VK_ESCAPE: {
        if (inMemo)
            return true;
        // Esc presses the cancel button of the page in view; page "Word" has none.
        HWND cancel = m_page == 0 ? control("Button3") : m_page == 2 ? control("BitBtn2") : nullptr;
        if (cancel != nullptr && ::IsWindowEnabled(cancel))
            ::SendMessageW(cancel, BM_CLICK, 0, 0);
        return true;
    }
    default:
        return false;
    }
}

void MainWindow::clickControl(int id) {
    const std::size_t index = static_cast<std::size_t>(id - FirstControlId);
    if (id < FirstControlId || index >= m_controls.size())
        return;
    if (auto click = m_controls[index].design->click)
        (m_form.get()->*click)();
}

// --- the tray ---

void MainWindow::trayEvent(WPARAM wParam, LPARAM lParam) {
    switch (TrayIcon::eventOf(wParam, lParam)) {
    case TrayIcon::Event::Menu:
        showMenu(POINT{static_cast<short>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam))});
        break;
    case TrayIcon::Event::DoubleClick:
        m_form->CoolTrayIcon1DblClick();
        // Then the menu's default item, "Show".
        m_form->Show1Click();
        break;
    case TrayIcon::Event::BalloonClick:
        m_form->CoolTrayIcon1BalloonHintClick();
        break;
    case TrayIcon::Event::None:
        break;
    }
}

void MainWindow::showMenu(POINT at) {
    // The menu closes when the user clicks elsewhere only if its window is in the foreground.
    ::SetForegroundWindow(m_window);
    const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY |
                       (::GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const auto chosen = static_cast<UINT>(::TrackPopupMenuEx(m_menu, flags, at.x, at.y, m_window, nullptr));
    ::PostMessageW(m_window, WM_NULL, 0, 0);
    if (chosen == ShowItem)
        m_form->Show1Click();
    else if (chosen == ExitItem)
        m_form->Exit1Click();
}

// --- messages ---

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->m_form == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->onMessage(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(page, GWLP_USERDATA));
    if (self == nullptr)
        return ::DefWindowProcW(page, message, wParam, lParam);
    return self->onPageMessage(page, message, wParam, lParam);
}

// A label: its text on the page's colour, from the leading edge (the right one: the control's device
// context is mirrored) or centred, at the top, in one line. A button: the system's (or the theme's)
// push button, its glyph and text centred together, the glyph on the leading side.
void MainWindow::draw(const DRAWITEMSTRUCT& item) {
    const Control* found = find(item.hwndItem);
    if (found == nullptr)
        return;
    const Design& design = *found->design;
    HDC dc = item.hDC;
    RECT box = item.rcItem;
    const bool enabled = (item.itemState & ODS_DISABLED) == 0 && ::IsWindowEnabled(item.hwndItem);
    const std::wstring text = windowText(item.hwndItem);
    HGDIOBJ before = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    const int textWidth = shapedWidth(dc, text);
    ::SetBkMode(dc, TRANSPARENT);
    COLORREF ink = !enabled        ? ::GetSysColor(COLOR_GRAYTEXT)
                   : design.maroon ? Maroon
                                   : ::GetSysColor(design.kind == Kind::Button ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    const int width = box.right - box.left;
    if (design.kind == Kind::Label) {
        ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_3DHILIGHT));
        // A text that does not start with a right-to-left letter (a word in English, a number such as
        // "-3") reads left to right: drawn in the unmirrored context, from the same right edge.
        const bool leftToRight = !text.empty() && !startsRightToLeft(text);
        const DWORD layout = ::GetLayout(dc);
        const UINT textAlign = ::GetTextAlign(dc);
        if (leftToRight) {
            ::SetLayout(dc, 0);
            ::SetTextAlign(dc, textAlign & ~UINT{TA_RTLREADING});
        }
        RECT line = box;
        UINT align = leftToRight ? DT_RIGHT : DT_LEFT;
        if (design.style == SS_CENTER) {
            line.left += (width - textWidth) / 2;
            line.right = line.left + textWidth;
            align = DT_LEFT;
        }
        ::SetTextColor(dc, ink);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line,
                    align | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | (leftToRight ? 0 : DT_RTLREADING));
        ::SetLayout(dc, layout);
        ::SetTextAlign(dc, textAlign);
    } else {
        const bool pressed = (item.itemState & ODS_SELECTED) != 0;
        const bool focused = (item.itemState & ODS_FOCUS) != 0;
        ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_3DHILIGHT));
        if (HTHEME theme = ::OpenThemeData(item.hwndItem, L"BUTTON")) {
            const int state = !enabled ? PBS_DISABLED : pressed ? PBS_PRESSED : focused ? PBS_DEFAULTED : PBS_NORMAL;
            ::DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &box, nullptr);
            ::CloseThemeData(theme);
        } else {
            RECT frame = box;
            if (focused) {
                ::FrameRect(dc, &frame, ::GetSysColorBrush(COLOR_WINDOWFRAME));
                ::InflateRect(&frame, -1, -1);
            }
            ::DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
        }
        const int glyph = design.glyph != 0 ? scaled(GlyphSize) : 0;
        const int gap = design.glyph != 0 ? scaled(GlyphGap) : 0;
        const int shift = pressed ? 1 : 0;
        int left = box.left + (width - glyph - gap - textWidth) / 2 + shift;
        if (design.glyph != 0) {
            // Icons keep their own orientation in the mirrored device context.
            const DWORD layout = ::GetLayout(dc);
            ::SetLayout(dc, layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
            HICON icon = design.glyph == VARZELUN_OK_GLYPH ? m_glyphs[0] : m_glyphs[1];
            const int top = box.top + (box.bottom - box.top - glyph) / 2 + shift;
            ::DrawIconEx(dc, left, top, icon, glyph, glyph, 0, nullptr, DI_NORMAL);
            ::SetLayout(dc, layout);
            left += glyph + gap;
        }
        RECT line{left, box.top + shift, box.right, box.bottom + shift};
        ::SetTextColor(dc, ink);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        if (focused && (item.itemState & ODS_NOFOCUSRECT) == 0) {
            RECT ring = box;
            ::InflateRect(&ring, -scaled(4), -scaled(4));
            ::DrawFocusRect(dc, &ring);
        }
    }
    ::SelectObject(dc, before);
}

LRESULT MainWindow::colours(HDC dc, HWND window) {
    const Control* found = find(window);
    if (found != nullptr && found->design->kind == Kind::Memo) {
        // The memos are white, read-only or not.
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    }
    ::SetBkColor(dc, ::GetSysColor(COLOR_3DHILIGHT));
    if (!::IsWindowEnabled(window))
        ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    else if (found != nullptr && found->design->maroon)
        ::SetTextColor(dc, Maroon);
    else
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_3DHILIGHT));
}

LRESULT MainWindow::onPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            clickControl(LOWORD(wParam));
        return 0;
    case WM_DRAWITEM:
        draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
        return colours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    default:
        return ::DefWindowProcW(page, message, wParam, lParam);
    }
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == m_taskbarCreated && m_taskbarCreated != 0) {
        m_tray->taskbarCreated();
        return 0;
    }
    switch (message) {
    case WM_TIMER:
        if (wParam == TimerId)
            m_timer->expired();
        else if (wParam == Timer1Id)
            m_timer1->expired();
        else if (wParam == CycleTimerId)
            m_tray->cycleTimer().expired();
        return 0;
    case TrayCallbackMessage:
        trayEvent(wParam, lParam);
        return 0;
    case WM_COPYDATA:
        if (!acceptRequest(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam)))
            return FALSE;
        // Answered at once; the request is carried out from the message loop.
        ::PostMessageW(m_window, ShowRequestedMessage, 0, 0);
        return TRUE;
    case ShowRequestedMessage:
        m_form->Show1Click();
        return 0;
    case WM_CLOSE:
        if (!m_terminating)
            m_form->FormClose();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focused = ::GetFocus(); focused != nullptr && find(focused) != nullptr)
                m_savedFocus = focused;
        } else if (m_savedFocus != nullptr && ::IsWindowVisible(m_savedFocus)) {
            ::SetFocus(m_savedFocus);
            return 0;
        }
        break;
    case WM_SIZE:
        layout();
        return 0;
    case WM_DPICHANGED: {
        m_dpi = HIWORD(wParam);
        clearFonts();
        loadGlyphs();
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
        return 0;
    }
    case WM_ENDSESSION:
        if (wParam != FALSE)
            m_tray->remove();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

} // namespace varzelun::win32
