#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace testing_support
{
/*  True when a and b are the same value of the same type: int, int64 and double apart,
    doubles bit for bit, objects with the same properties in the same order.
*/
inline bool sameVar(juce::var const& a, juce::var const& b)
{
    if (a.isVoid() != b.isVoid() || a.isBool() != b.isBool() || a.isInt() != b.isInt() || a.isInt64() != b.isInt64()
        || a.isDouble() != b.isDouble() || a.isString() != b.isString() || a.isArray() != b.isArray()
        || a.isObject() != b.isObject())
        return false;
    if (a.isDouble())
    {
        auto const x = (double) a, y = (double) b;
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.isArray())
    {
        auto const& x = *a.getArray();
        auto const& y = *b.getArray();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i)
            if (!sameVar(x.getReference(i), y.getReference(i)))
                return false;
        return true;
    }
    if (a.isObject())
    {
        auto* x = a.getDynamicObject();
        auto* y = b.getDynamicObject();
        if (x == nullptr || y == nullptr)
            return x == y;
        auto const& px = x->getProperties();
        auto const& py = y->getProperties();
        if (px.size() != py.size())
            return false;
        for (int i = 0; i < px.size(); ++i)
            if (px.getName(i) != py.getName(i) || !sameVar(px.getValueAt(i), py.getValueAt(i)))
                return false;
        return true;
    }
    if (a.isString())
        return a.toString() == b.toString();
    return a.isVoid() || (juce::int64) a == (juce::int64) b;
}
} // namespace testing_support
