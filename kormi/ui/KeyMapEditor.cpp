#include "kormi/ui/KeyMapEditor.h"

#include <cmath>

namespace kormi::ui
{
namespace
{
namespace key_map_editor
{
constexpr int ESCAPE = 27;
constexpr int TAB = 9;

bool enabledWithParents(juce::Component const& component)
{
    for (auto const* c = &component; c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
            return false;
    return true;
}
} // namespace key_map_editor
} // namespace

KeyMapEditor::KeyMapEditor()
{
    setMouseCursor(juce::MouseCursor::IBeamCursor);
    setWantsKeyboardFocus(true);
    m_caret.reset(getLookAndFeel().createCaretComponent(this));
    addAndMakeVisible(m_caret.get());
    updateCurretPosition();
}

KeyMapEditor::~KeyMapEditor()
{
    removeChildComponent(m_caret.get());
}

juce::String KeyMapEditor::getText() const
{
    juce::String text;
    if (m_key.getKeyCode() != 0)
        text = m_key.getTextDescriptionWithIcons();
    else
        text = juce::KeyPress('A', m_modifiers, 0).getTextDescriptionWithIcons().removeCharacters("A");
    if (text.isNotEmpty() && m_suffix.isNotEmpty())
        text << m_suffix;
    return text;
}

void KeyMapEditor::updateCurretPosition()
{
    if (m_caret == nullptr)
        return;
    if (!m_focused)
    {
        m_caret->setCaretPosition({});
        return;
    }
    int const textWidth = (int) std::ceil(m_font.getStringWidthFloat(getText()));
    m_caret->setCaretPosition({ textWidth + TEXT_INSET, CARET_TOP, 1, juce::jmax(getHeight() - 8, 0) - 2 });
}

bool KeyMapEditor::keyPressed(juce::KeyPress const& key)
{
    if (!key_map_editor::enabledWithParents(*this))
        return true;

    if (key.getKeyCode() == key_map_editor::ESCAPE)
    {
        m_key = {};
        m_modifiers = {};
    }
    else if (key.getKeyCode() == key_map_editor::TAB && !m_modifiers.isAnyModifierKeyDown())
        return false;
    else if (m_accept && !m_accept(this, key))
    {
        m_key = {};
        m_modifiers = {};
    }
    else
    {
        m_key = key;
        m_modifiers = juce::ModifierKeys::currentModifiers;
    }

    updateCurretPosition();
    repaint();
    if (m_changed)
        m_changed(this, m_key);
    return true;
}

bool KeyMapEditor::keyStateChanged(bool)
{
    return true;
}

void KeyMapEditor::focusGained(FocusChangeType)
{
    m_focused = true;
    updateCurretPosition();
    repaint();
}

void KeyMapEditor::focusLost(FocusChangeType)
{
    m_focused = false;
    updateCurretPosition();
    repaint();
}

void KeyMapEditor::paint(juce::Graphics& g)
{
    auto& laf = getLookAndFeel();
    g.fillAll(laf.findColour(juce::TextEditor::outlineColourId));
    g.setColour(laf.findColour(juce::TextEditor::backgroundColourId));
    g.fillRect(1, 1, juce::jmax(getWidth() - 2, 0), juce::jmax(getHeight() - 2, 0));

    juce::Rectangle<int> const area(TEXT_INSET, TEXT_INSET, juce::jmax(getWidth() - 2, 6) - 6,
                                    juce::jmax(getHeight() - 2, 6) - 6);
    auto const text = getText();
    g.setFont(m_font);
    if (text.isNotEmpty())
    {
        g.setColour(laf.findColour(juce::TextEditor::textColourId));
        g.drawText(text, area, juce::Justification::left, true);
    }
    else if (!m_focused)
    {
        g.setColour(m_placeholderColour);
        g.drawText(m_placeholder, area, juce::Justification::left, true);
    }
}
} // namespace kormi::ui
