#pragma once

namespace vantelo
{
/*  While it lives, Studio.resaveStylesInDirectory waits `seconds` after each style
    instead of one second, so that a test of several styles stays short. Only tests
    include this header; message thread, where the scripts run.
*/
class ScopedResavePause
{
public:
    explicit ScopedResavePause(double seconds);
    ~ScopedResavePause();
    ScopedResavePause(ScopedResavePause const&) = delete;
    ScopedResavePause& operator=(ScopedResavePause const&) = delete;

private:
    double m_previous;
};
} // namespace vantelo
