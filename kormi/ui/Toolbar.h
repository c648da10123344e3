#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kormi::ui
{
/*  The row of small controls an editor page shows at the end of its tab strip: square
    icon buttons, captioned combo boxes and sliders, separators (null items, 16 px, a
    vertical line in the middle) and groups that keep their controls in step with a
    model. Items run from x = 0, centred vertically, never squeezed: a toolbar narrower
    than its items cuts the last ones off. Owns its items and groups.
    Message thread only.
*/
class Toolbar : public juce::Component
{
public:
    /** Item width meaning "as wide as the toolbar is high". */
    static constexpr int SQUARE = -1;
    static constexpr int SEPARATOR_WIDTH = 16;
    /** Height of a text editor item, whatever the toolbar's height. */
    static constexpr int TEXT_EDITOR_HEIGHT = 26;

    /** A square icon button: the icon in white, underlined while the mouse is over it
        (pale) or while toggled on (yellow-green). */
    class SVGButton : public juce::Button
    {
    public:
        SVGButton(juce::String const& name, std::unique_ptr<juce::Drawable> icon);
        void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        /** Opacity of the icon while the button is disabled. */
        static constexpr float DISABLED_OPACITY = 0.35f;

        juce::Colour m_colour { juce::Colours::white };
        std::unique_ptr<juce::Drawable> m_drawable;
        juce::Drawable* m_pDrawable = nullptr;
        /** Space between the button's edge and the icon. */
        int m_inset = 3;

        /** The icon's area in a w x h button. */
        static juce::Rectangle<int> iconArea(int w, int h, int inset, bool isButtonDown);
    };

    /** A caption label and a combo box (white, black text and arrow). */
    class Combo : public juce::Component
    {
    public:
        Combo(juce::String const& name, int labelWidth, int comboWidth, juce::ComboBox::Listener* listener);
        void resized() override;

        juce::Label m_label;
        juce::ComboBox m_combo;
        int m_labelWidth;
        int m_comboWidth;
    };

    /** A caption label and a horizontal slider with its text box on the left. */
    class Slider : public juce::Component
    {
    public:
        Slider(juce::String const& name, int labelWidth, int sliderWidth);
        void resized() override;

        juce::Label m_label;
        juce::Slider m_slider;
        int m_labelWidth;
        int m_sliderWidth;
    };

    /** Controls that follow a model: made in addToToolbar, brought in line with the
        model in updateToolbarComponents. */
    class Group : public juce::Button::Listener
    {
    public:
        ~Group() override = default;
        void buttonClicked(juce::Button*) override {}
        void buttonStateChanged(juce::Button*) override {}
        virtual void addToToolbar(Toolbar& toolbar) = 0;
        virtual void updateToolbarComponents() = 0;

        /** The toolbar it was added to. */
        Toolbar* m_pToolbar = nullptr;
    };

    /** A page with a toolbar; the page keeps it. */
    class Factory
    {
    public:
        virtual ~Factory() = default;
        virtual Toolbar* getToolbar() = 0;
    };

    Toolbar();
    ~Toolbar() override;

    /** Appends item (owned) of width (SQUARE for square); null appends a separator.
        An icon button takes inset as its icon inset. Does not lay out again. */
    void add(juce::Component* item, int width, int inset = 3);
    /** Lets group add its controls, brings them in line and keeps the group. */
    void add(Group* group);
    /** Appends a square icon button for icon (white); null, adding nothing, when the
        icon set has no such icon. listener is not owned. */
    SVGButton* addSVGButton(juce::Button::Listener* listener, juce::String const& name, juce::String const& tooltip,
                            int icon, int inset = 3);

    /** Sum of the item widths, a square item counting as squareWidth. */
    int getItemsWidth(int squareWidth) const;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    std::vector<std::unique_ptr<juce::Component>> m_items; // null: a separator
    std::vector<std::unique_ptr<Group>> m_groups;
    std::vector<int> m_widths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Toolbar)
};
} // namespace kormi::ui
