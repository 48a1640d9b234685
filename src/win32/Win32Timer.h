// A timer of the window (window::Timer) on the system's timer of the main window (SetTimer with an
// id of its own): the period is kept by PeriodicSchedule, and the handler runs at the end of each.
// A modal dialog or menu keeps dispatching WM_TIMER, so the timer goes on ticking while one is open.
#pragma once

#include "PeriodicSchedule.h"

#include "window/Timer.h"

#include <windows.h>

#include <functional>

namespace varzelun::win32 {

class Win32Timer final : public window::Timer {
public:
    // `window` outlives the timer; `tick` is the handler.
    Win32Timer(HWND window, UINT_PTR id, std::function<void()> tick);
    ~Win32Timer() override;
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void setInterval(std::uint32_t milliseconds) override;
    void setEnabled(bool on) override;

    UINT_PTR id() const { return m_id; }
    // The main window's WM_TIMER with this timer's id.
    void expired();

private:
    void arm();

    HWND m_window;
    UINT_PTR m_id;
    std::function<void()> m_tick;
    PeriodicSchedule m_schedule;
};

} // namespace varzelun::win32
