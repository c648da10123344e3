#pragma once

#include "kormi/ui/LogoWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The About window: logo and product name (from the logo window), a product section
    with the version and rights notice, a links section and an "OK" button. show() opens
    a new window modally without blocking; it deletes itself when dismissed (OK, Escape
    or Return). Message thread only.
*/
class AudioStyleWindow : public kormi::ui::LogoWindow, public juce::Button::Listener
{
public:
    static constexpr int LOGO_SIZE = 96;
    static constexpr int WIDTH = 720;
    static constexpr int HEIGHT = 660;
    static constexpr int TITLE_BAND = 80;
    static constexpr int PRODUCT_HEIGHT = 120;
    static constexpr int LINKS_OFFSET = 246;
    static constexpr int LINKS_HEIGHT = 240;
    static constexpr int BUTTON_WIDTH = 100;
    static constexpr int BUTTON_HEIGHT = 26;
    static constexpr int BUTTON_FROM_BOTTOM = 33;
    /** Presses on the logo that show the hidden message. */
    static constexpr int HIDDEN_MESSAGE_PRESSES = 20;

    /** A titled area: a header with the title over the section's content. */
    class Section : public juce::Component
    {
    public:
        static constexpr int TITLE_HEIGHT = 28;
        static constexpr int HEADER_HEIGHT = 30;
        static constexpr int INSET = 7;

        Section();
        virtual juce::String title() const = 0;
        virtual juce::Component* child() = 0;
        void paint(juce::Graphics& g) override;
        void resized() override;

        juce::Label m_title;
    };

    /** The product section: version and rights notice. */
    class AudioStyleWaveform : public Section
    {
    public:
        AudioStyleWaveform();
        juce::String title() const override;
        juce::Component* child() override { return &m_text; }

        juce::Label m_text;
    };

    /** The links section: one row per named address. */
    class AudioStyleTree : public Section
    {
    public:
        static constexpr int ROW_STEP = 20;
        static constexpr int CAPTION_HEIGHT = 26;
        static constexpr int LINK_WIDTH = 57;
        static constexpr int LINK_HEIGHT = 20;

        struct Entity
        {
            Entity(juce::Component* parent, juce::String const& name, juce::URL const& url);
            juce::Label m_caption;
            juce::HyperlinkButton m_link;
        };

        AudioStyleTree();
        ~AudioStyleTree() override;
        juce::String title() const override;
        juce::Component* child() override { return &m_content; }
        void resized() override;
        void add(juce::String const& name, juce::URL const& url);

        std::vector<std::unique_ptr<Entity>> m_entries;
        juce::Component m_content;
    };

    AudioStyleWindow();
    ~AudioStyleWindow() override;

    /** Opens a new window modally and returns at once; the window deletes itself. */
    static void show();

    void mouseDown(juce::MouseEvent const& e) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;

    /** Presses counted towards the hidden message; shared by every window of the run. */
    static int& pressCount();

    std::unique_ptr<AudioStyleWaveform> m_product;
    std::unique_ptr<AudioStyleTree> m_links;
    juce::TextButton m_close; // goes first at teardown

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioStyleWindow)
};
} // namespace vantelo::ui
