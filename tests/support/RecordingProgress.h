#pragma once

#include "kormi/IProgress.h"

#include <vector>

namespace testing_support
{
/*  A progress reporter for tests: keeps the title, every message and every value it is
    given, and asks to cancel once it has been given m_cancelAfter values (never while
    that is negative).
*/
class RecordingProgress : public vantelo::IProgress
{
public:
    void title(juce::String const& text) override { m_title = text; }
    void message(juce::String const& text) override
    {
        m_message = text;
        m_messages.add(text);
    }
    juce::String const& getCurrentMessage() const override { return m_message; }
    void value(double const& fraction) override { m_values.push_back(fraction); }
    bool cancel() override { return m_cancelAfter >= 0 && (int) m_values.size() >= m_cancelAfter; }
    void confirmContinue(juce::String const&) override {}

    int m_cancelAfter = -1;
    juce::String m_title, m_message;
    juce::StringArray m_messages;
    std::vector<double> m_values;
};
} // namespace testing_support
