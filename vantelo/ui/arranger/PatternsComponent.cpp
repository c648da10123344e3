/*
 * Shows the current chord pattern and lets the user move it to another key. m_spPattern is the
 * state that the key box, its menu and the painted table read; it arrives from the arranger
 * through onPatternChanged(). Edits run the other way: onSelectKey() and buttonClicked() change
 * the pattern or the shared flag and hand the pattern to the arranger, which reports it back.
 * updateUI() shows or hides the controls by the chord seeker's mode, while paint() draws the table
 * or the help text itself, as neither is a child component.
 */
#include "vantelo/ui/arranger/PatternsComponent.h"

#include "kormi/ui/ChordLookAndFeel.h"
#include "kormi/ui/ChordsFont.h"
#include "kormi/ui/uiUtils.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace patterns_panel
{
constexpr int KEY_BOX_HEIGHT = 22;
constexpr int TOGGLE_HEIGHT = 16;
constexpr int TOGGLE_OFFSET = 27;
constexpr int KEY_ITEMS = 12;
/** Item k of the key menu is the note 20 + k: A (21) to G sharp (32). */
constexpr int KEY_MENU_BASE = 20;

juce::String majorSymbol(Note const& note)
{
    return Chord(note, Scale::find({})).toUnicodeString();
}
} // namespace patterns_panel
} // namespace

PatternsComponent::PatternsComponent()
{
    using namespace patterns_panel;
    m_pBrowser = std::make_unique<PatternTreeComponent>();
    m_pBrowser->initialise();
    addAndMakeVisible(*m_pBrowser);

    // m_keyAdapt is static in Pattern, so the toggle starts from the value in force, and it is set
    // without a notification.
    m_keyAdapt.setToggleState(Pattern::m_keyAdapt, juce::dontSendNotification);
    m_keyAdapt.addListener(this);
    addAndMakeVisible(m_keyAdapt);

    m_keyBox.m_backgroundColour = m_colour;
    m_keyBox.m_fontHeight = 13.0f;
    // The menu comes from a callback and is not built once here, so its tick is that of the key
    // current at the time.
    m_keyBox.m_menuProvider = [this] { return getKeyMenu(); };
    m_keyBox.m_onResult = [this](int itemId) { onSelectKey(itemId); };
    m_keyBox.m_textPainter = [this](juce::Graphics& g, juce::Rectangle<float> const& area, bool down) {
        keyDrawText(g, area, down);
    };
    m_keyBox.setEnabled(false);
    addAndMakeVisible(m_keyBox);

    // Each list ignores a listener it holds already.
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->addListener(this);
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->addListener(this);
    if (auto* seeker = Highlander<ChordSeeker>::instance())
        seeker->addListener(this);
    updateUI();
}

PatternsComponent::~PatternsComponent()
{
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->removeListener(this);
    if (auto* seeker = Highlander<ChordSeeker>::instance())
        seeker->removeListener(this);
    m_spPattern.reset();
}

juce::String const& PatternsComponent::helpText()
{
    static juce::String const text(
        "Patterns allow you to switch chords by pressing a single key note number in your midi controller. You need to "
        "select \"Single Finger (Patterns)\" mode in the Arranger/Chords Detection/Mode in Settings in order for this "
        "to be enabled. You can then define the patterns which the arranger will use to play the appropriate chords.");
    return text;
}

int PatternsComponent::mode()
{
    auto* seeker = Highlander<ChordSeeker>::instance();
    // -1 differs from PATTERNS_MODE, so without a seeker the panel shows its help text.
    return seeker != nullptr ? seeker->mode() : -1;
}

void PatternsComponent::updateUI()
{
    bool const patterns = mode() == PATTERNS_MODE;
    for (juce::Component* c : { static_cast<juce::Component*>(m_pBrowser.get()),
                                static_cast<juce::Component*>(&m_keyBox), static_cast<juce::Component*>(&m_keyAdapt) })
        c->setVisible(patterns);
    if (patterns)
    {
        m_keyBox.repaint();
        // No pattern means no key to move, so the box is visible but disabled.
        m_keyBox.setEnabled(m_spPattern != nullptr);
        m_keyAdapt.setToggleState(Pattern::m_keyAdapt, juce::dontSendNotification);
    }
    // The table and the help text are painted by the panel, so a new pattern or mode needs this
    // even when no child changes.
    repaint();
}

void PatternsComponent::onPatternChanged(std::shared_ptr<Pattern> pattern)
{
    // Only the message thread touches the current pattern: one reported from elsewhere
    // is taken there, and not at all when the panel has gone by then.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        m_spPattern = std::move(pattern);
        updateUI();
        return;
    }
    kormi::ui::safeCallbackOnMessageThread(this, [this, pattern = std::move(pattern)]() mutable {
        m_spPattern = std::move(pattern);
        updateUI();
    });
}

void PatternsComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::chord_seek_mode)
        updateUI();
}

void PatternsComponent::onChordDetectModeChanged()
{
    updateUI();
}

void PatternsComponent::buttonClicked(juce::Button* b)
{
    if (b != &m_keyAdapt)
        return;
    // The flag is stored first, then the pattern is set again, so the arranger takes it with the
    // new setting in place.
    Pattern::m_keyAdapt = m_keyAdapt.getToggleState();
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->setPattern(m_spPattern);
}

std::shared_ptr<juce::PopupMenu> PatternsComponent::getKeyMenu() const
{
    using namespace patterns_panel;
    auto menu = std::make_shared<juce::PopupMenu>();
    menu->setLookAndFeel(&kormi::ui::ChordLookAndFeel::get());
    // Adding 3 puts A at 0, matching item 1: note 21 gives 24 % 12 = 0, and note 60, a C, gives 63
    // % 12 = 3, which is item 4. Without a pattern, -1 matches no item.
    int const ticked = m_spPattern != nullptr ? (m_spPattern->m_key.m_number + 3) % KEY_ITEMS : -1;
    // Item ids start at 1 because a PopupMenu gives 0 when it is dismissed.
    for (int k = 1; k <= KEY_ITEMS; ++k)
        menu->addItem(k, majorSymbol(Note(KEY_MENU_BASE + k)), true, k - 1 == ticked);
    return menu;
}

void PatternsComponent::onSelectKey(int itemId)
{
    using namespace patterns_panel;
    if (itemId < 1 || itemId > KEY_ITEMS || m_spPattern == nullptr)
        return;
    // The key lands between 21 and 32 whatever octave it had before: item 4 gives 24, a C.
    m_spPattern->switchKey(Note(KEY_MENU_BASE + itemId));
    // The arranger reports the pattern back to every listener, this panel included.
    auto const pattern = m_spPattern;
    // The local copy holds the pattern through the call, as the report back may replace
    // m_spPattern before it returns.
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->setPattern(pattern);
}

void PatternsComponent::keyDrawText(juce::Graphics& g, juce::Rectangle<float> const& area, bool down)
{
    using namespace patterns_panel;
    auto const plain = juce::Font(down ? 12.0f : 13.0f);
    if (m_spPattern == nullptr)
    {
        g.setFont(plain);
        g.drawText("(No Key)", area, juce::Justification::centredLeft, true);
        return;
    }
    g.setFont(plain);
    g.drawText("Key:", area, juce::Justification::centredLeft, true);
    // Chord symbols need their own font, so label and key are drawn apart, the key 30 pixels
    // further right; while pressed, both are one size smaller.
    g.setFont(juce::Font(kormi::ui::ChordsFont::get(down ? 13.0f : 14.0f)));
    g.drawText(majorSymbol(m_spPattern->m_key), area.translated(30.0f, 1.0f), juce::Justification::centredLeft, true);
}

void PatternsComponent::resized()
{
    using namespace patterns_panel;
    auto const w = getWidth();
    auto const h = getHeight();
    // At a width of 300 the browser takes 200 and the column beside it 86, from x 207.
    auto const r = std::min(w, 2 * w / 3);
    auto const cw = std::max(0, w - r - 2 * MARGIN);
    m_pBrowser->setBounds(0, 0, w - w / 3, h);
    m_keyBox.setBounds(r + MARGIN, MARGIN, cw, KEY_BOX_HEIGHT);
    m_keyAdapt.setBounds(r + MARGIN, MARGIN + std::min(std::max(0, h - 2 * MARGIN), TOGGLE_OFFSET), cw, TOGGLE_HEIGHT);
}

// Taken from the placed toggle and browser, so it is up to date after resized(): at a height of
// 300 the box starts at y 57 and is 243 high.
juce::Rectangle<int> PatternsComponent::tableBox() const
{
    auto const t = m_keyAdapt.getBounds();
    auto const b = m_pBrowser->getBounds();
    return { t.getX(), t.getBottom() + MARGIN, t.getWidth(), b.getBottom() - t.getBottom() - MARGIN };
}

std::vector<std::pair<juce::String, juce::String>> PatternsComponent::rows() const
{
    using namespace patterns_panel;
    std::vector<std::pair<juce::String, juce::String>> out;
    if (m_spPattern == nullptr)
        return out;
    auto const& key = m_spPattern->m_key;
    for (int i = 0; i < Pattern::SLOTS_COUNT_S; ++i)
    {
        // Note numbers end at 127; where the sum passes that, the row uses the key's own number.
        auto const number = key.m_number + i < 128 ? key.m_number + i : key.m_number;
        auto const* chord = m_spPattern->slot(i);
        out.emplace_back(majorSymbol(Note(number, key.m_accidental)),
                         chord != nullptr ? chord->toUnicodeString() : juce::String("-"));
    }
    return out;
}

void PatternsComponent::paint(juce::Graphics& g)
{
    auto const w = getWidth();
    auto const h = getHeight();
    // No table in the other modes: updateUI() has hidden the controls, and the text gets the
    // panel's whole area inside the margins.
    if (mode() != PATTERNS_MODE)
    {
        g.setColour(juce::Colours::white);
        g.drawFittedText(helpText(), MARGIN, MARGIN, std::max(0, w - 2 * MARGIN), std::max(0, h - 2 * MARGIN),
                         juce::Justification::topLeft, 100);
        return;
    }

    auto const box = tableBox();
    g.setColour(m_colour);
    g.fillRect(box);
    g.setColour(findColour(juce::TextEditor::outlineColourId));
    g.drawRect(box, 1);
    if (m_spPattern == nullptr)
        return;

    // Twelve stripes 15 pixels high; near the bottom each moves down only by the room left.
    auto room = box.withTrimmedTop(1 + std::min(2, std::max(0, box.getHeight() - 2)));
    for (int i = 0; i < Pattern::SLOTS_COUNT_S; ++i)
    {
        g.setColour(i % 2 == 0 ? m_colour : m_colour.withMultipliedBrightness(1.1f));
        g.fillRect(room.getX() + 1, room.getY(), std::max(0, room.getWidth() - 2), ROW_HEIGHT);
        room.removeFromTop(ROW_HEIGHT);
    }

    auto area = box.reduced(5);
    // With room enough the text starts 17 pixels inside the box and 5 below its top, while the
    // stripes start 3 below it, so a line sits 2 pixels into its stripe.
    area.removeFromLeft(std::min(area.getWidth(), 12));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(kormi::ui::ChordsFont::get(14.0f)));
    auto const table = rows();
    for (int i = 0; i < (int) table.size(); ++i)
    {
        auto const y = area.getY() + std::min(i * ROW_HEIGHT, area.getHeight());
        g.drawText(table[(size_t) i].first, area.getX(), y, std::min(area.getWidth(), CHORD_COLUMN), ROW_HEIGHT,
                   juce::Justification::topLeft, true);
        g.drawText(table[(size_t) i].second, area.getX() + CHORD_COLUMN, y, std::max(0, area.getWidth() - CHORD_COLUMN),
                   ROW_HEIGHT, juce::Justification::topLeft, true);
    }
}
} // namespace vantelo::ui
