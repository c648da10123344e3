#pragma once

namespace ombrix
{
/** The base of every per-voice state object; each kind that needs one defines its own. */
class Context
{
public:
    virtual ~Context() = default;
};

/*  Holds one voice's contexts. Every per-voice operation of processors and modulators
    receives the voice's Contexter and reaches its own state through context(index),
    where index is the entity's context slot.
*/
class Contexter
{
public:
    virtual Context* context(int index) = 0;
    virtual ~Contexter() = default;
};

/** The context of entity slot index cast to the kind's type, or null. */
template <typename T>
T* contextOf(Contexter* c, int index)
{
    return c != nullptr && index >= 0 ? static_cast<T*>(c->context(index)) : nullptr;
}
} // namespace ombrix
