#pragma once

namespace ombrix
{
/*  Something guarded by the instrument's edit lock. Passing an ILockable const* is the
    caller's proof that it holds that lock (the count is above 0). */
class ILockable
{
public:
    virtual ~ILockable() = default;
    virtual int locksCount() const = 0;
};
} // namespace ombrix
