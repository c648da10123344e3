/*
 * Runs the keypad on which one number of the arranger is typed, and the handlers that read and set
 * that number. A click and a key press both end in buttonClicked, which edits the display's text
 * or, on Enter, hands it to the handler. The handler turns the text into an int with
 * leadingInteger and passes it to the arranger; when it returns true, close deletes the pad.
 * Nothing of the pad may be touched after that, so the Enter path returns at once. The display's
 * selection is state too: it decides whether a key replaces the text or extends it.
 */
#include "vantelo/ui/arranger/ArrangerNumpad.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uiUtils.h"
#include "vantelo/arranger/Arranger.h"

namespace vantelo::ui
{
namespace
{
namespace arranger_numpad
{
constexpr float DISPLAY_FONT = 38.0f;
constexpr float KEY_FONT = 14.0f;
constexpr float CORNER = 10.0f;
constexpr int TEMPO_MIN = 40;
constexpr int TEMPO_MAX = 240;

// Indexed by the button numbers of Key, so the order must follow that enum: 10 is "Enter", 14 is
// "-". The constructor reads KEYS entries from it.
char const* const CAPTIONS[] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Enter", "Clear", "Back", ".", "-" };

struct Cell
{
    int key;
    int row;
    int column;
    // Rows spanned downwards. Enter starts in row 3 and spans 2, so its grid lines run from 3 to
    // 5, the end line being exclusive.
    int rows;
};
/** Rows and columns counted from 1. */
constexpr Cell CELLS[] = { { 7, 1, 1, 1 },
                           { 8, 1, 2, 1 },
                           { 9, 1, 3, 1 },
                           { ArrangerComponent::NumpadComponent::CLEAR, 1, 4, 1 },
                           { 4, 2, 1, 1 },
                           { 5, 2, 2, 1 },
                           { 6, 2, 3, 1 },
                           { ArrangerComponent::NumpadComponent::BACK, 2, 4, 1 },
                           { 1, 3, 1, 1 },
                           { 2, 3, 2, 1 },
                           { 3, 3, 3, 1 },
                           { ArrangerComponent::NumpadComponent::ENTER, 3, 4, 2 },
                           { ArrangerComponent::NumpadComponent::MINUS, 4, 1, 1 },
                           { 0, 4, 2, 1 },
                           { ArrangerComponent::NumpadComponent::POINT, 4, 3, 1 } };

// Sign and point do not count: "-12.3" has three digits, so one more still fits.
int digitsIn(juce::String const& text)
{
    int n = 0;
    for (auto c : text)
        if (juce::CharacterFunctions::isDigit(c))
            ++n;
    return n;
}
} // namespace arranger_numpad
} // namespace

ArrangerComponent::NumpadComponent::NumpadComponent(Handler* handler) : m_pHandler(handler)
{
    using namespace arranger_numpad;
    m_display.setReadOnly(true);
    m_display.setFont(juce::Font(DISPLAY_FONT, juce::Font::plain));
    m_display.setText(m_pHandler != nullptr ? m_pHandler->getInitialText() : juce::String(), true);
    addAndMakeVisible(m_display);
    for (int i = 0; i < KEYS; ++i)
    {
        auto b = std::make_unique<ArrangerComponent::Button>();
        b->setText(CAPTIONS[i], true);
        b->m_fontHeight = KEY_FONT;
        b->inner()->addListener(this);
        // buttonClicked reads this number back to tell the keys apart.
        b->inner()->getProperties().set(INDEX_PROPERTY, i);
        addAndMakeVisible(*b);
        m_buttons[static_cast<size_t>(i)] = std::move(b);
    }
    // Calls resized, which dereferences all the buttons, so it has to come after the loop that
    // makes them.
    setSize(WIDTH, HEIGHT);
    m_display.selectAll();
    kormi::ui::grabKeyboardFocus(*this);
}

ArrangerComponent::NumpadComponent::~NumpadComponent()
{
    for (auto& b : m_buttons)
        b.reset();
    m_pHandler.reset();
}

void ArrangerComponent::NumpadComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(BACKGROUND));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), arranger_numpad::CORNER);
}

void ArrangerComponent::NumpadComponent::resized()
{
    // At 240 by 290 this gives w = 226, h = 276 and m = 59. The keys then start at y = 66 and
    // share 217 pixels: four rows of 49 with three gaps of 7. The limits keep the key area from
    // getting a negative size when the pad is very small.
    auto const w = std::max(0, getWidth() - 2 * MARGIN);
    auto const h = std::max(0, getHeight() - 2 * MARGIN);
    auto const m = std::min(h, DISPLAY_HEIGHT + MARGIN);
    m_display.setBounds(MARGIN, MARGIN, w, DISPLAY_HEIGHT);

    juce::Grid grid;
    grid.rowGap = grid.columnGap = juce::Grid::Px(MARGIN);
    addGridFractions(grid.templateRows, { 1, 1, 1, 1 });
    addGridFractions(grid.templateColumns, { 1, 1, 1, 1 });
    for (auto const& c : arranger_numpad::CELLS)
        grid.items.add(arrangerGridItem(button(c.key), c.row, c.row + c.rows, c.column, c.column + 1));
    grid.performLayout({ MARGIN, MARGIN + m, w, h - m });
}

bool ArrangerComponent::NumpadComponent::keyPressed(juce::KeyPress const& key)
{
    auto const mods = key.getModifiers();
    // Key combinations are left unhandled, so shortcuts can travel on to the parent components.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    auto const code = key.getKeyCode();
    int index = -1;
    if (code == juce::KeyPress::returnKey)
        index = ENTER;
    else if (code == juce::KeyPress::escapeKey)
        index = CLEAR;
    else if (code == juce::KeyPress::backspaceKey)
        index = BACK;
    else if (code >= '0' && code <= '9')
        index = code - '0';
    else if (code >= juce::KeyPress::numberPad0 && code <= juce::KeyPress::numberPad9)
        index = code - juce::KeyPress::numberPad0;
    else if (code == '.')
        index = POINT;
    else if (code == '-')
        index = MINUS;
    if (index < 0)
        return false;
    // Takes the same path as a mouse click, so both obey the same rules for selection and digits.
    // Enter may delete the pad in here, which is why only a constant is returned afterwards.
    buttonClicked(button(index).inner());
    return true;
}

void ArrangerComponent::NumpadComponent::buttonClicked(juce::Button* b)
{
    // -1 stands for a null button or one without the property; it matches no case below and adds
    // no character.
    auto const index = b != nullptr ? static_cast<int>(b->getProperties().getWithDefault(INDEX_PROPERTY, -1)) : -1;
    // The value the pad opened on, still selected, is replaced by what is typed; Enter
    // takes it as it is shown.
    if (index != ENTER && m_display.getHighlightedRegion().getLength() > 0
        && m_display.getHighlightedText().isNotEmpty())
    {
        // Emptied as a whole; setText also drops the editor's undo history.
        m_display.setText({}, false);
    }
    auto text = m_display.getText();
    switch (index)
    {
        case ENTER:
            if (m_pHandler != nullptr && m_pHandler->onOK(text))
            {
                // The pad is gone after this call; falling through to setText would use a deleted
                // display.
                close();
                return;
            }
            break;
        case CLEAR: text.clear(); break;
        // Back on the still selected opening value removes all of it: the text is already empty
        // here, and dropping a character from an empty string changes nothing.
        case BACK: text = text.dropLastCharacters(1); break;
        // Points are not counted or limited; leadingInteger stops at the first one, so "12.5" is
        // read as 12.
        case POINT: text << "."; break;
        // Replaces the text instead of adding to it, so the sign can only stand in front: "12"
        // becomes "-".
        case MINUS: text = "-"; break;
        default:
            // Four digits at most: whatever is typed fits an int.
            if (index >= 0 && index <= 9 && arranger_numpad::digitsIn(text) < MAX_DIGITS)
                text << juce::String(index);
            break;
    }
    m_display.setText(text, true);
    m_display.grabKeyboardFocus();
}

void ArrangerComponent::NumpadComponent::close()
{
    // The pop-up window the pad lives in goes with it: left empty it would stay on screen
    // as a blank box over the page. It is deleted after this click has been handled.
    juce::Component::SafePointer<kormi::ui::PopUpWindow> window(findParentComponentOfClass<kormi::ui::PopUpWindow>());
    if (window != nullptr)
        window->setVisible(false);
    // The pad must have been created with new. From here on only the local window pointer may be
    // used.
    delete this;
    // The SafePointer becomes null if the window is deleted before the message arrives, and
    // deleting null does nothing.
    if (window != nullptr)
        juce::MessageManager::callAsync([window] { delete window.getComponent(); });
}

int ArrangerComponent::NumpadComponent::leadingInteger(juce::String const& text)
{
    auto p = text.getCharPointer();
    while (!p.isEmpty() && p.isWhitespace())
        ++p;
    auto negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // The pad takes four digits; anything longer from elsewhere is held at the int's edge.
    juce::int64 n = 0;
    // Stops as soon as n is above the int range, so the multiplication cannot overflow 64 bits.
    // "-12.5" gives n = 12 and returns -12; "-" alone returns 0.
    while (!p.isEmpty() && p.isDigit() && n <= std::numeric_limits<int>::max())
    {
        n = n * 10 + (*p - '0');
        ++p;
    }
    // Limited before the sign is applied, so the lowest result is -2147483647.
    n = std::min<juce::int64>(n, std::numeric_limits<int>::max());
    return static_cast<int>(negative ? -n : n);
}

//==============================================================================
juce::String NumpadTempoHandler::getInitialText()
{
    auto* p = ArrangerComponent::runningPreset();
    return p != nullptr ? juce::String(p->m_tempo) : juce::String();
}

bool NumpadTempoHandler::onOK(juce::String const& text)
{
    // An empty display reads as 0, which is below TEMPO_MIN and leaves the tempo alone.
    auto const n = ArrangerComponent::NumpadComponent::leadingInteger(text);
    if (n >= arranger_numpad::TEMPO_MIN && n <= arranger_numpad::TEMPO_MAX)
        if (auto* a = Highlander<Arranger>::instance())
            a->setTempo(n, false);
    // True even for a number out of range: "30" closes the pad with the tempo unchanged.
    return true;
}

juce::String NumpadTranspositionHandler::getInitialText()
{
    auto* p = ArrangerComponent::runningPreset();
    return p != nullptr ? juce::String(p->m_transposition) : juce::String();
}

bool NumpadTranspositionHandler::onOK(juce::String const& text)
{
    if (auto* a = Highlander<Arranger>::instance())
        a->setTransposition(ArrangerComponent::NumpadComponent::leadingInteger(text));
    return true;
}

juce::String NumpadOctaveHandler::getInitialText()
{
    auto* p = ArrangerComponent::runningPreset();
    return p != nullptr ? juce::String(p->m_octave) : juce::String();
}

bool NumpadOctaveHandler::onOK(juce::String const& text)
{
    if (auto* a = Highlander<Arranger>::instance())
        a->setOctave(ArrangerComponent::NumpadComponent::leadingInteger(text));
    return true;
}
} // namespace vantelo::ui
