#pragma once

#include "kormi/ui/DirectoryBrowserTextComponent.h"
#include "kormi/ui/ScrollableComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ombrix::ui
{
/*  The plug-in's settings page on the editor's overlay: the samples folder, the four
    drag parameters of the parameter sliders and two switches. "OK" stores every row
    (a folder only when it exists), tells the skin listeners and saves the settings;
    "Cancel", or a press around the panel, closes without storing. Message thread.
*/
class SettingsComponent : public juce::Component, public juce::Button::Listener
{
public:
    class Child : public kormi::ui::ScrollableComponent::Child
    {
    public:
        Child();

        void resized() override;
        int getFixedWidth() const override { return 0; }
        int getFixedHeight() const override { return 0; }

        /** Stores the controls into the settings rows and saves the settings. */
        void apply();

        std::array<juce::Label, 5> m_labels;
        kormi::ui::DirectoryBrowserTextComponent m_samplesDirectory;
        std::array<juce::Slider, 4> m_sliders;
        std::array<juce::ToggleButton, 2> m_toggles;
    };

    SettingsComponent();
    ~SettingsComponent() override;

    void buttonClicked(juce::Button* b) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    Child& child() { return *m_pChild; }

    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    static constexpr int MARGIN = 7;
    static constexpr int TITLE_BAND = 24;
    static constexpr int BUTTON_ROW = 33;
    static constexpr int BUTTON_WIDTH = 80;
    static constexpr int CAPTION_WIDTH = 140;
    static constexpr int ROW_HEIGHT = 26;
    static constexpr int TOGGLE_HEIGHT = 20;
    static constexpr float FONT_HEIGHT = 14.0f;

    Child* m_pChild;
    kormi::ui::ScrollableComponent m_scrollable;
    juce::TextButton m_ok { "OK" };
    juce::TextButton m_cancel { "Cancel" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsComponent)
};
} // namespace ombrix::ui
