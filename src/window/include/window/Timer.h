// A periodic timer of the window (`Timer`, `Timer1`) as the handlers arm it; the front end calls the
// matching handler at every tick.
//
// What the handlers rely on: an interval of 0 never ticks; setting the interval it already has, or
// enabling an enabled timer, changes nothing (the running period goes on); a different interval starts
// the period afresh at that moment.
#pragma once

#include <cstdint>

namespace varzelun::window {

class Timer {
public:
    virtual ~Timer() = default;

    virtual void setInterval(std::uint32_t milliseconds) = 0;
    virtual void setEnabled(bool on) = 0;
};

} // namespace varzelun::window
