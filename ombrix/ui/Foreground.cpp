/*
 * Darkens its whole area, shows one panel at a time centred on it, and supplies a message box and
 * two text prompts. show() puts a panel up and hide() takes it down; a panel asks for its own
 * closing through closeEnclosing(), which climbs its parents to the overlay and calls hide().
 * hide() runs the caller's callback while the panel still exists, so a result can be read from it
 * there. An owned panel is deleted before hide() returns, so panel code must not touch its members
 * after asking to close. TinyTextInput stays outside this path and merely hides itself.
 */
#include "ombrix/ui/Foreground.h"

#include "ombrix/Ombrix.h"
#include "ombrix/ui/EditorFactory.h"

#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "kormi/ui/zsf.h"

#include <algorithm>

namespace ombrix::ui
{
namespace
{
namespace foreground_detail
{
/** The panel border every layout here keeps. */
constexpr int kBorder = 7;
constexpr float kCorner = 7.0f;
constexpr int kEditorHeight = 24;

/** The icon's character cut out of its shape, bold 25.6 px fitted into box. */
void drawIcon(juce::Graphics& g, juce::MessageBoxIconType icon, juce::Rectangle<float> box)
{
    juce::Path shape;
    juce::String character;
    juce::Colour fill;
    if (icon == juce::MessageBoxIconType::WarningIcon)
    {
        juce::Path triangle;
        triangle.addTriangle({ box.getCentreX(), box.getY() }, box.getBottomRight(), box.getBottomLeft());
        shape = triangle.createPathWithRoundedCorners(5.0f);
        character = "!";
        fill = juce::Colour(Foreground::Message::WARNING_FILL);
    }
    else
    {
        // Icon types other than warning and info also land here and get the "?".
        shape.addEllipse(box);
        character = icon == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        fill = juce::Colour(Foreground::Message::INFO_FILL);
    }
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(juce::Font(25.6f, juce::Font::bold), character, box.getX(), box.getY(), box.getWidth(),
                         box.getHeight(), juce::Justification::centred, 1);
    juce::Path glyph;
    glyphs.createPath(glyph);
    shape.addPath(glyph);
    // Even-odd filling turns the area covered by both the shape and the glyph into a hole. With
    // non-zero winding the character could vanish into the fill, as both are painted in one
    // colour.
    shape.setUsingNonZeroWinding(false);
    g.setColour(fill);
    g.fillPath(shape);
}
} // namespace foreground_detail
} // namespace

//==============================================================================
// Foreground

Foreground::Foreground() : m_closeButton("Close", {}, CLOSE_ICON, kormi::ui::Constants::Color::STD_OUTLINE)
{
    m_closeButton.onClick = [this] { hide(); };
    setVisible(false);
}

Foreground::~Foreground()
{
    // The button is a member of the overlay but a child of the panel, so it is taken off before
    // the panel may be deleted.
    detachCloseButton();
    if (m_content != nullptr)
    {
        removeChildComponent(m_content);
        if (m_owned)
            delete m_content;
        m_content = nullptr;
    }
}

void Foreground::detachCloseButton()
{
    if (auto* parent = m_closeButton.getParentComponent())
        parent->removeChildComponent(&m_closeButton);
    m_closeButton.setVisible(false);
}

void Foreground::show(juce::Component* content, bool owned, bool closable, OnClose onClose)
{
    // The old panel's callback runs inside this call, before any field below is overwritten, so it
    // still sees its own owned flag and callback.
    if (m_content != nullptr)
        hide();
    m_content = content;
    m_owned = owned;
    m_closable = closable;
    m_onClose = std::move(onClose);
    // With null content the overlay stays hidden and the stored callback is not run, because
    // hide() returns early when there is no panel.
    if (content == nullptr)
        return;
    if (closable)
        content->addAndMakeVisible(m_closeButton);
    addAndMakeVisible(content);
    // Called directly because the overlay's own size has not changed, so nothing else would centre
    // the new panel or place the close button.
    resized();
    setVisible(true);
}

void Foreground::hide()
{
    // Hiding comes before the callback: if the callback shows another panel, show() makes the
    // overlay visible again, and hiding afterwards would conceal that panel. Clearing m_content
    // first likewise makes a nested hide() return at once instead of closing the same panel twice.
    setVisible(false);
    auto* content = std::exchange(m_content, nullptr);
    if (content == nullptr)
        return;
    // A copy: the callback may show the next panel, which replaces m_onClose.
    auto const onClose = m_onClose;
    // Copied for the same reason as the callback: a show() from inside it overwrites m_owned, and
    // the old panel must be treated by its own flag.
    bool const owned = m_owned;
    if (onClose)
        onClose(content);
    // If the callback has shown another closable panel, the button already sits on that one and
    // must stay there.
    if (m_closeButton.getParentComponent() == content)
        detachCloseButton();
    removeChildComponent(content);
    if (owned)
        delete content;
}

// The search starts at the component's parent, so passing an overlay itself looks for one further
// out. The component may be deleted by the time this returns.
void Foreground::closeEnclosing(juce::Component* component)
{
    if (component == nullptr)
        return;
    if (auto* overlay = component->findParentComponentOfClass<Foreground>())
        overlay->hide();
}

// Receives clicks that land beside the panel. When the panel is not closable the click ends here
// without effect.
void Foreground::mouseDown(juce::MouseEvent const&)
{
    if (m_closable)
        hide();
}

void Foreground::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(FILL));
}

void Foreground::resized()
{
    if (m_content == nullptr)
        return;
    auto const w = m_content->getWidth();
    auto const h = m_content->getHeight();
    // A 360 x 200 panel on a 1000 x 600 overlay goes to (320, 200). A panel larger than the
    // overlay gets a negative position and sticks out evenly on both sides.
    m_content->setTopLeftPosition((getWidth() - w) / 2, (getHeight() - h) / 2);
    auto const margin = (int) kormi::ui::zsf::scaled(CLOSE_MARGIN);
    auto const side = (int) kormi::ui::zsf::scaled(CLOSE_SIZE);
    // These bounds are in the panel's coordinates, since the button is its child. If scaling left
    // 7 and 12 unchanged, a panel 360 wide would have the button at x = 360 - 7 - 12 = 341, y = 7.
    m_closeButton.setBounds(w - margin - side, std::min(h, margin), side, side);
}

//==============================================================================
// Message

Foreground::Message::Message(juce::String const& title, juce::String const& text, juce::MessageBoxIconType icon,
                             unsigned buttons, int width, int height)
    : m_title(title), m_text(text), m_icon(icon), m_flags(buttons)
{
    // Only "OK", "Yes" and "No" are set here. The third and fourth buttons get no caption, so
    // whoever creates the message sets it through m_buttons.
    static char const* const captions[] = { "OK", "Yes", "No" };
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        if (!hasButton(i))
            continue;
        auto& button = m_buttons[i];
        if ((m_flags & OK) != 0)
            button.setButtonText(captions[0]);
        else if (i < 2)
            button.setButtonText(captions[i + 1]);
        // OK reports 0; otherwise button i reports i + 1, so Yes is 1, No is 2 and the fourth
        // button is 4 even when the third is absent.
        int const result = (m_flags & OK) != 0 ? 0 : (int) i + 1;
        button.onClick = [this, result] { buttonClicked(result); };
        addAndMakeVisible(button);
    }
    if ((m_flags & LOGS_LINK) != 0)
    {
        m_logsLink.setButtonText("Reveal Logs in Finder");
        m_logsLink.m_justification = juce::Justification::centred;
        m_logsLink.onClick = [] {
            if (auto* library = lib::instance())
                library->getRoot(Resource::Logs).getChildFile("log.txt").revealToUser();
        };
        addAndMakeVisible(m_logsLink);
    }
    setSize(width, height);
}

Foreground::Message::~Message() = default;

// OK overrides the other button flags, and THIRD and FOURTH count only together with YES_NO. Flags
// 2 + 8 = 10 give buttons 0, 1 and 3.
bool Foreground::Message::hasButton(size_t i) const
{
    if ((m_flags & OK) != 0)
        return i == 0;
    if ((m_flags & YES_NO) == 0)
        return false;
    return i < 2 || (i == 2 && (m_flags & THIRD) != 0) || (i == 3 && (m_flags & FOURTH) != 0);
}

// m_result is set before the closing is posted, so the overlay's callback finds it. A message
// closed by the close button or a click on its body keeps NO_BUTTON.
void Foreground::Message::buttonClicked(int result)
{
    m_result = result;
    // Closed from the loop, not inside the clicked button's own handler; a message
    // closed meanwhile is simply gone.
    juce::Component::SafePointer<Message> self(this);
    juce::MessageManager::callAsync([self] {
        if (self != nullptr)
            Foreground::closeEnclosing(self.getComponent());
    });
}

void Foreground::Message::mouseDown(juce::MouseEvent const&)
{
    // hide() may delete this message, so nothing may follow it here.
    if (auto* overlay = findParentComponentOfClass<Foreground>(); overlay != nullptr && overlay->m_closable)
        overlay->hide();
}

void Foreground::Message::resized()
{
    using namespace foreground_detail;
    int const w = std::max(getWidth() - 2 * kBorder, 0);
    int const h = std::max(getHeight() - 2 * kBorder, 0);
    m_logsLink.setBounds(kBorder, h - 51, w, 18);
    // For a height of 200, h is 186 and the buttons start at 167, ending at 193, exactly the 7 px
    // border above the bottom edge. The link occupies 135 to 153, which leaves 14 px above them.
    int const y = h - 19;
    if ((m_flags & OK) != 0)
    {
        m_buttons[0].setBounds((w - BUTTON_WIDTH) / 2 + kBorder, y, BUTTON_WIDTH, BUTTON_HEIGHT);
        return;
    }
    if ((m_flags & YES_NO) == 0)
        return;
    int const n = 2 + ((m_flags & THIRD) != 0 ? 1 : 0) + ((m_flags & FOURTH) != 0 ? 1 : 0);
    // Each step is a 90 px button plus a 7 px gap, and the added kBorder makes up for the gap
    // counted after the last button. Two buttons at width 360 give (346 - 194 + 7) / 2 + 7 = 86,
    // so they span 86 to 273.
    int x = (w - BUTTON_STEP * n + kBorder) / 2 + kBorder;
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        if (!hasButton(i))
            continue;
        m_buttons[i].setBounds(x, y, BUTTON_WIDTH, BUTTON_HEIGHT);
        // Advances only for buttons that exist, so a missing third button leaves no gap before the
        // fourth.
        x += BUTTON_STEP;
    }
}

void Foreground::Message::paint(juce::Graphics& g)
{
    using namespace foreground_detail;
    auto const& palette = editorSkin();
    int const w = getWidth();
    int const h = getHeight();
    g.setColour(palette.foreground_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), kCorner);

    drawIcon(g, m_icon, { 8.0f, 8.0f, 32.0f, 32.0f });

    g.setColour(palette.foreground_font);
    g.setFont(juce::Font(16.0f, juce::Font::bold));
    g.drawText(m_title, juce::Rectangle<int>(8, 8, w - 8, 32), juce::Justification::centred, true);

    // The body: 8 px margin, the 40 px title row and 16 more, each within what is left.
    int top = 0;
    // A height of 200 gives 64. A height of 50 gives 8, 48, then 50, so top never passes the
    // bottom edge and the heights h - top below stay non-negative.
    for (int step : { 8, 40, 16 })
        top += std::min(h - top, step);
    int const width = w - 16;
    int const indent = std::min(width, 48);
    if (!m_triple.has_value())
    {
        g.setFont(juce::Font(14.0f, juce::Font::plain));
        // The y argument is the baseline of the first line, not its top edge. The 48 px indent
        // starts the text 8 px to the right of the icon, which ends at 40.
        g.drawMultiLineText(m_text, indent, top, width - indent, juce::Justification::left);
        return;
    }
    auto const& triple = *m_triple;
    g.setFont(juce::Font(24.0f, juce::Font::bold));
    g.drawText(triple.first, juce::Rectangle<int>(0, top, width, h - top), juce::Justification::centredTop, true);
    top += std::min(h - top, 28);
    g.setColour(palette.foreground_font.darker(0.4f));
    g.setFont(juce::Font(14.0f, juce::Font::plain));
    g.drawText(triple.second, juce::Rectangle<int>(0, top, width, h - top), juce::Justification::centredTop, true);
    g.setColour(palette.foreground_font);
    top += std::min(h - top, 36);
    if (!triple.thirdWrapped)
    {
        g.setFont(juce::Font(14.0f, juce::Font::bold));
        g.drawText(triple.third, juce::Rectangle<int>(0, top, width, h - top), juce::Justification::centredTop, true);
    }
    else
        g.drawMultiLineText(triple.third, indent, top, width - indent, juce::Justification::left);
}

//==============================================================================
// Prompts

Foreground::Prompt::Prompt(float fontSize, std::function<void(juce::String const&)> onReturn)
    : m_onReturn(std::move(onReturn))
{
    // A TextEditor applies its font to text added afterwards, so it is set here, before a derived
    // constructor inserts any text.
    m_editor.setFont(juce::Font(fontSize, juce::Font::plain));
    for (int id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                    juce::TextEditor::focusedOutlineColourId })
        m_editor.setColour(id, juce::Colours::transparentWhite);
}

Foreground::Prompt::~Prompt()
{
    // Harmless for a prompt that never registered. The editor is a member and is still alive in
    // this body.
    m_editor.removeListener(this);
}

void Foreground::Prompt::resized()
{
    using namespace foreground_detail;
    int const w = getWidth();
    int const h = getHeight();
    // A 64 px high prompt puts the editor at (50 - 24) / 2 + 7 = 20. At 36 px the inner height is
    // 22, less than the editor's 24, and the result is -1 + 7 = 6.
    m_editor.setBounds(kBorder, (std::max(h - 2 * kBorder, 0) - kEditorHeight) / 2 + kBorder,
                       std::max(w - 2 * kBorder, 0), kEditorHeight);
}

Foreground::TextInput::TextInput(juce::String const& text, std::function<void(juce::String const&)> onReturn)
    : Prompt(22.0f, std::move(onReturn))
{
    m_editor.setText(text, true);
    // Selected so that the first typed character replaces the suggested text.
    m_editor.selectAll();
    m_editor.addListener(this);
    addAndMakeVisible(m_editor);
    kormi::ui::grabKeyboardFocus(m_editor);
    setSize(400, 64);
}

void Foreground::TextInput::paint(juce::Graphics& g)
{
    auto const& palette = editorSkin();
    g.setColour(palette.foreground_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), foreground_detail::kCorner);
    g.setColour(palette.foreground_font);
    g.fillRect(m_editor.getX(), m_editor.getBottom() + 2, m_editor.getWidth(), 1);
}

void Foreground::TextInput::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // The callback may close the overlay itself (it then deletes this prompt).
    juce::Component::SafePointer<TextInput> self(this);
    if (m_onReturn)
        m_onReturn(m_editor.getText());
    if (self != nullptr)
        Foreground::closeEnclosing(this);
}

// Only m_onReturn is skipped; the overlay's own close callback still runs.
void Foreground::TextInput::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    Foreground::closeEnclosing(this);
}

// Starts with an empty m_onReturn, which the owner assigns later. Until then Return only hides the
// field.
Foreground::TinyTextInput::TinyTextInput() : Prompt(16.0f, {})
{
    m_editor.addListener(this);
    m_editor.onFocusLost = [this] { setVisible(false); };
    addAndMakeVisible(m_editor);
    setSize(400, 36);
}

void Foreground::TinyTextInput::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(Foreground::FILL));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), foreground_detail::kCorner);
    g.setColour(editorSkin().foreground_font);
    g.fillRect(m_editor.getX(), m_editor.getBottom(), m_editor.getWidth(), 1);
}

void Foreground::TinyTextInput::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // The callback runs while the field is still visible and might delete it, hence the check
    // before hiding. Hiding does not clear the editor, so its text remains for the next showing
    // unless the owner replaces it.
    juce::Component::SafePointer<TinyTextInput> self(this);
    if (m_onReturn)
        m_onReturn(m_editor.getText());
    if (self != nullptr)
        setVisible(false);
}

void Foreground::TinyTextInput::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    setVisible(false);
}
} // namespace ombrix::ui
