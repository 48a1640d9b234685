#include "Win32Timer.h"

namespace varzelun::win32 {

Win32Timer::Win32Timer(HWND window, UINT_PTR id, std::function<void()> tick)
    : m_window(window), m_id(id), m_tick(std::move(tick)) {}

Win32Timer::~Win32Timer() {
    ::KillTimer(m_window, m_id);
}

void Win32Timer::setInterval(std::uint32_t milliseconds) {
    if (m_schedule.setInterval(milliseconds, ::GetTickCount64()))
        arm();
}

void Win32Timer::setEnabled(bool on) {
    if (m_schedule.setEnabled(on, ::GetTickCount64()))
        arm();
}

void Win32Timer::arm() {
    if (const auto delay = m_schedule.nextDelay(::GetTickCount64()))
        ::SetTimer(m_window, m_id, *delay, nullptr);
    else
        ::KillTimer(m_window, m_id);
}

void Win32Timer::expired() {
    const bool over = m_schedule.elapsed(::GetTickCount64());
    // Armed before the handler runs: a handler that opens a modal box must not stop the timer.
    arm();
    if (over)
        m_tick();
}

} // namespace varzelun::win32
