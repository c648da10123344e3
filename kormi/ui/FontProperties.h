#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kormi::ui
{
/*  A font chooser panel: every installed font family, each drawn in its own typeface,
    and beside the list a justification choice, a style choice and a size slider. The
    owner presets the fields, then learns of every change through the two callbacks.
    The family list is made once, at construction. Message thread only.
*/
class FontProperties : public juce::Component, public juce::ListBoxModel
{
public:
    /** Justification ids: juce::Justification flags, all at the top. */
    enum JustificationId
    {
        LEFT = 9,
        CENTER = 12,
        RIGHT = 10
    };

    /** Width kept free for the labels attached left of the controls. */
    static constexpr int LABEL_WIDTH = 90;
    static constexpr int CONTROL_HEIGHT = 26;
    static constexpr int CONTROL_STEP = 33;
    static constexpr int ROW_HEIGHT = 20;
    static constexpr double MIN_SIZE = 8.0;
    static constexpr double MAX_SIZE = 150.0;

    FontProperties();
    ~FontProperties() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    /** Takes the family of the first selected row, keeping the shown style when the
        family has it and the slider's size. */
    void selectedRowsChanged(int lastRowSelected) override;
    void resized() override;

    /** Shows the styles of font's family, when they differ from those shown, and
        selects font's own style. */
    void updateStyles(juce::Font const& font);

    juce::Font m_font;
    juce::Array<juce::Font> m_families;
    juce::StringArray m_styles;
    juce::ListBox m_familyList;
    juce::Label m_justificationLabel;
    juce::ComboBox m_justification;
    juce::Label m_styleLabel;
    juce::ComboBox m_style;
    juce::Label m_sizeLabel;
    juce::Slider m_size;
    std::function<void(juce::Font const&)> m_fontCallback;
    std::function<void(int)> m_justificationCallback;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FontProperties)
};
} // namespace kormi::ui
