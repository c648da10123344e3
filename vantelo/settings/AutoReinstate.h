#pragma once

#include <juce_core/juce_core.h>

namespace vantelo::Settings
{
/*  Holds an option at a value for the length of a scope: the constructor keeps the
    current value and stores the new one in place, the destructor puts the kept value
    back the same way. Neither marks the settings modified nor tells any listener.
    Scopes must nest (the last one made is the first one destroyed). Message thread.
*/
class AutoReinstate
{
public:
    AutoReinstate(unsigned int id, juce::var const& value);
    ~AutoReinstate();

    AutoReinstate(AutoReinstate const&) = delete;
    AutoReinstate& operator=(AutoReinstate const&) = delete;

private:
    static void put(unsigned int id, juce::var const& value);

    unsigned int m_id;
    juce::var m_previous;
};
} // namespace vantelo::Settings
