/*
 * Draws a text box with an arrow and turns clicks on either into a menu. Both buttons report to
 * buttonClicked(), which runs m_onClick for the text when it is set and otherwise defaultClick(),
 * where the menu is fetched, shown and answered through m_onResult. The text is held twice, by
 * m_textButton and by m_textEditor, and enablementChanged() decides which of the two shows.
 * TextButton reads its font and colour state from the owning box at each paint.
 */
#include "kormi/ui/MenuBox.h"

#include "kormi/ui/ChordsFont.h"
#include "kormi/ui/zsf.h"

namespace kormi::ui
{
namespace
{
constexpr float MENU_BOX_CORNER = 5.0f;
constexpr int TEXT_INSET = 5;
} // namespace

MenuBox::TextButton::TextButton(MenuBox* owner) : juce::Button("Text"), m_pOwner(owner) {}

void MenuBox::TextButton::paintButton(juce::Graphics& g, bool, bool isButtonDown)
{
    // Set before the painter hook runs, so a custom m_textPainter starts with the right colour,
    // including the one for a missing item.
    g.setColour(m_pOwner->m_missing ? juce::Colours::indianred : findColour(juce::TextEditor::textColourId));
    if (m_pOwner->m_textPainter)
    {
        m_pOwner->m_textPainter(g, getLocalBounds().toFloat(), isButtonDown);
        return;
    }

    float height = zsf::scaled(m_pOwner->m_fontHeight);
    if (isButtonDown)
        height -= 1.0f;

    auto const& typeface = m_pOwner->m_typeface;
    if (typeface == CHORDS_TYPEFACE)
        g.setFont(juce::Font(ChordsFont::get(height)));
    else if (typeface.isNotEmpty())
        g.setFont(juce::Font(typeface, height, juce::Font::plain));
    else
        g.setFont(g.getCurrentFont().withHeight(height));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centredLeft, true);
}

MenuBox::MenuBox()
{
    m_textButton.setVisible(true);
    addAndMakeVisible(m_textButton);
    m_textButton.addListener(this);

    m_textEditor.setPopupMenuEnabled(false);
    m_textEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    m_textEditor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    // Added hidden: it appears when enablementChanged() runs with m_editable set.
    addChildComponent(m_textEditor);

    addAndMakeVisible(m_arrow);
    m_arrow.addListener(this);
}

MenuBox::~MenuBox()
{
    m_arrow.removeListener(this);
    m_textButton.removeListener(this);
}

void MenuBox::setText(juce::String const& text, bool missing)
{
    if (text != m_textButton.getButtonText())
    {
        m_textButton.setButtonText(text);
        m_textButton.repaint();
    }
    // Runs even when the button text is unchanged, since the editor may hold something the user
    // typed.
    m_textEditor.setText(text, true);
    if (m_missing != missing)
    {
        m_missing = missing;
        m_textButton.repaint();
    }
}

void MenuBox::enablementChanged()
{
    m_textEditor.setVisible(m_editable);
    m_arrow.setVisible(isEnabled());
    m_textButton.setVisible(!m_editable);
}

void MenuBox::resized()
{
    int const w = getWidth(), h = getHeight();
    // The square of side h at the right end is kept for the arrow. At 200 x 24 the editor gets (1,
    // 1, 174, 22), the text button (5, 5, 166, 14) and the arrow (180, 6, 15, 15).
    m_textEditor.setBounds(1, 1, std::max(0, std::max(0, w - 2) - h), std::max(0, h - 2));
    m_textButton.setBounds(TEXT_INSET, TEXT_INSET, std::max(0, std::max(w - 2, 8) - 8 - h), std::max(h - 2, 8) - 8);

    int const x0 = std::min(w, w - h);
    int const y0 = std::min(h, (int) (0.2 * h));
    int const a = h - y0;
    int const s = (int) (0.75 * a);
    m_arrow.setBounds(x0 + (w - x0 - s) / 2, y0 + (a - s) / 2, s, s);
}

void MenuBox::paint(juce::Graphics& g)
{
    auto const background = m_backgroundColour.value_or(findColour(juce::TextEditor::backgroundColourId));
    auto const outline = findColour(juce::TextEditor::outlineColourId);
    auto const bounds = getLocalBounds();

    if (!m_rounded)
    {
        g.setColour(background);
        g.fillRect(bounds);
        if (m_outline)
        {
            g.setColour(outline);
            g.drawRect(bounds, 1);
        }
        return;
    }

    if (m_outline)
    {
        g.setColour(outline);
        g.fillRoundedRectangle(bounds.toFloat(), MENU_BOX_CORNER);
        // The outline is what remains of the larger shape around this one, so a translucent
        // background lets the outline colour show through.
        g.setColour(background);
        g.fillRoundedRectangle(bounds.reduced(1).toFloat(), MENU_BOX_CORNER);
    }
    else
    {
        g.setColour(background);
        g.fillRoundedRectangle(bounds.toFloat(), MENU_BOX_CORNER);
    }
}

void MenuBox::buttonClicked(juce::Button* b)
{
    if (b != &m_arrow && m_onClick)
        m_onClick();
    else
        defaultClick();
}

int MenuBox::menuItemHeight()
{
    if (!zsf::m_multiplier.has_value())
        return MENU_ITEM_HEIGHT;
    // The items follow the zoom by half: a multiplier of 2 gives 22 * 3 / 2 = 33, not 44.
    return std::max(1, (int) ((float) MENU_ITEM_HEIGHT * (1.0f + *zsf::m_multiplier) / 2.0f));
}

void MenuBox::defaultClick()
{
    // A menu needs both hooks; with either one empty, the click falls back to m_onClick.
    if (!m_menuProvider || !m_onResult)
    {
        if (m_onClick)
            m_onClick();
        return;
    }

    auto const menu = m_menuProvider();
    if (menu == nullptr)
        return;

    auto options = juce::PopupMenu::Options().withStandardItemHeight(menuItemHeight()).withTargetComponent(this);
    if (m_parentProvider)
        options = options.withParentComponent(m_parentProvider());

    // The menu outlives nothing of ours: a box deleted while it is open gets no call.
    menu->showMenuAsync(options,
                        [safe = juce::Component::SafePointer<MenuBox>(this), onResult = m_onResult](int result) {
                            // onResult is the copy taken when the menu opened, so assigning
                            // m_onResult meanwhile does not redirect this choice.
                            if (safe != nullptr)
                                onResult(result);
                        });
}
} // namespace kormi::ui
