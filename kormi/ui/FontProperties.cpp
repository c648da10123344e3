/*
 * Keeps one current font, m_font, and passes it to m_fontCallback whenever a control changes it.
 * Choosing a family replaces the whole font, so the shown style and size are put back onto it and
 * the style box is refilled. The style and size controls each change a single property.
 * Justification is not part of the font and goes out through its own callback as an id. Either
 * callback may be empty.
 */
#include "kormi/ui/FontProperties.h"
#include "kormi/ui/uidef.h"

namespace kormi::ui
{
namespace
{
namespace font_properties
{
constexpr float DEFAULT_HEIGHT = 14.0f;
constexpr double SIZE_INTERVAL = 0.01;
constexpr int LABEL_JUSTIFICATION = 34; // right, vertically centred

/** The family's "Regular" style in any case, else its first style, else none. */
juce::String defaultStyleOf(juce::String const& family)
{
    auto const styles = juce::Font::findAllTypefaceStyles(family);
    for (auto const& style : styles)
        if (style.equalsIgnoreCase("Regular"))
            return "Regular";
    return styles.isEmpty() ? juce::String() : styles[0];
}

void attach(juce::Label& label, juce::String const& text, juce::Component& owner)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification(LABEL_JUSTIFICATION));
    label.attachToComponent(&owner, true);
}
} // namespace font_properties
} // namespace

FontProperties::FontProperties()
{
    for (auto const& family : juce::Font::findAllTypefaceNames())
        m_families.add(juce::Font(family, font_properties::defaultStyleOf(family), font_properties::DEFAULT_HEIGHT));

    m_familyList.setColour(juce::ListBox::outlineColourId, Constants::Color::STD_OUTLINE);
    m_familyList.setRowHeight(ROW_HEIGHT);
    // The families are collected before this, since the list asks the model for its row count.
    m_familyList.setModel(this);
    addAndMakeVisible(m_familyList);

    font_properties::attach(m_justificationLabel, "Justification:", m_justification);
    m_justification.addItem("Left", LEFT);
    m_justification.addItem("Center", CENTER);
    m_justification.addItem("Right", RIGHT);
    // The selected id is itself the set of justification flags, so the receiver needs no
    // translation.
    m_justification.onChange = [this] {
        if (m_justificationCallback)
            m_justificationCallback(m_justification.getSelectedId());
    };
    addAndMakeVisible(m_justificationLabel);
    addAndMakeVisible(m_justification);

    font_properties::attach(m_styleLabel, "Style:", m_style);
    m_style.onChange = [this] {
        m_font.setTypefaceStyle(m_style.getText());
        if (m_fontCallback)
            m_fontCallback(m_font);
    };
    addAndMakeVisible(m_styleLabel);
    addAndMakeVisible(m_style);

    font_properties::attach(m_sizeLabel, "Size:", m_size);
    m_size.setRange(MIN_SIZE, MAX_SIZE, font_properties::SIZE_INTERVAL);
    m_size.onValueChange = [this] {
        m_font.setHeight((float) m_size.getValue());
        if (m_fontCallback)
            m_fontCallback(m_font);
    };
    addAndMakeVisible(m_sizeLabel);
    addAndMakeVisible(m_size);
}

FontProperties::~FontProperties()
{
    // Takes this object out of the list while both still exist, as the list is a member and is
    // destroyed later.
    m_familyList.setModel(nullptr);
}

int FontProperties::getNumRows()
{
    return m_families.size();
}

void FontProperties::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list may ask for a row past the last one, so the index is checked before the family is
    // read.
    if (selected)
        g.fillAll(Constants::Color::SELECTION_MENU);
    if (!juce::isPositiveAndBelow(row, m_families.size()))
        return;
    auto const& family = m_families.getReference(row);
    juce::AttributedString text;
    // The name takes 0.7 of the row: 14 pixels high in a row of 20.
    text.append(family.getTypefaceName(), family.withHeight(0.7f * (float) height), juce::Colours::white);
    text.setJustification(juce::Justification::centredLeft);
    // The layout box reaches 50 pixels above and below the row, so that a typeface with tall lines
    // still fits. Its centre stays that of the row: for height 20 it runs from -50 to 70, around
    // 10.
    text.draw(g, juce::Rectangle<int>(4, -50, juce::jmax(width, 8) - 8, juce::jmax(height, -100) + 100).toFloat());
}

void FontProperties::selectedRowsChanged(int)
{
    int const row = m_familyList.getSelectedRow(0);
    // With no row selected the index is -1, and a default font is used.
    m_font = juce::isPositiveAndBelow(row, m_families.size()) ? m_families[row] : juce::Font();
    auto const shown = m_style.getText();
    // The style is set before updateStyles(), which selects the style the font has by then. A
    // family without the shown style keeps the one found at construction.
    if (juce::Font::findAllTypefaceStyles(m_font.getTypefaceName()).contains(shown))
        m_font.setTypefaceStyle(shown);
    m_font.setHeight((float) m_size.getValue());
    updateStyles(m_font);
    if (m_fontCallback)
        m_fontCallback(m_font);
}

void FontProperties::updateStyles(juce::Font const& font)
{
    auto const styles = juce::Font::findAllTypefaceStyles(font.getTypefaceName());
    // Families with equal style lists share the filled box, and its selection stays as it is.
    if (styles == m_styles)
        return;
    m_styles = styles;
    // Notifying later lets onChange run after the box is refilled, so it reads the new style and
    // not the empty text that clear() leaves.
    m_style.clear(juce::sendNotificationAsync);
    // Ids start at 1 because a combo box uses 0 for no selection.
    for (int i = 0; i < m_styles.size(); ++i)
        m_style.addItem(m_styles[i], i + 1);
    auto const index = m_styles.indexOf(font.getTypefaceStyle());
    if (index >= 0)
        m_style.setSelectedId(index + 1, juce::sendNotificationAsync);
}

void FontProperties::resized()
{
    int const w = getWidth();
    int const h = getHeight();
    m_familyList.setBounds(0, 0, juce::jmax(0, w / 3), h);
    // For a width of 400 the list takes 133, the labels lie between 140 and 230, and the controls
    // get the remaining 170.
    int const x = juce::jmin(w, w / 3 + 7) + LABEL_WIDTH;
    int const controlWidth = juce::jmax(0, w - x);
    int y = 0;
    for (auto* control :
         { (juce::Component*) &m_justification, (juce::Component*) &m_style, (juce::Component*) &m_size })
    {
        // Controls that do not fit shrink down to nothing instead of getting a negative height:
        // with h 50 the second is 17 high and the third 0.
        int const top = juce::jmin(y, h);
        control->setBounds(x, top, controlWidth, juce::jmin(CONTROL_HEIGHT, h - top));
        y += CONTROL_STEP;
    }
}
} // namespace kormi::ui
