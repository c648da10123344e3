#pragma once

#include "vantelo/ui/settings/SettingsComponent.h"

#include <cstdint>

namespace vantelo::ui
{
/*  "Logger" (under "Debugging"): one row per diagnostic category of option 0
    (lib::debug_log) with an "Enable" box. apply() writes the OR of the ticked bits;
    bits of other categories are dropped.
*/
class SettingsComponent::DebuggingLogger final : public SettingsComponent::Base, public juce::TableListBoxModel
{
public:
    struct Descr
    {
        uint32_t bit;
        juce::String name;
        bool enabled;
    };

    static constexpr unsigned OPTION_ID = 0;

    DebuggingLogger();
    ~DebuggingLogger() override;

    int id() const override { return LOGGER; }
    void apply(bool fromApply) override;
    void resized() override;

    /** The value apply() writes. */
    uint32_t mask() const;

    int getNumRows() override { return (int) m_categories.size(); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;

    juce::Label m_label { {}, "Output Log Messages" };
    juce::TableListBox m_table;
    juce::Font m_font { 14.0f };
    std::vector<Descr> m_categories;
};
} // namespace vantelo::ui
