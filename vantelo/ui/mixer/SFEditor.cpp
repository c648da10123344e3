/*
 * Shows and edits the SoundFont program, reverb and chorus of one SFInstrument. A control never
 * writes to the instrument: it changes a copy of the effect record and passes it to the
 * synthesiser's setEffect() with a pointer to the changed field. News comes back through
 * onEffectChanged() and onSountfontChanged(), which ignore other channels, move to the message
 * thread if necessary and update the controls without notifying, so that no edit echoes. install()
 * registers the factory that builds the editor. Layout and painting both depend on isLoaded(), and
 * their geometry has to agree.
 */
#include "vantelo/ui/mixer/SFEditor.h"
#include "vantelo/audio/AudioEngine.h"

#include "kormi/ui/uidef.h"
#include "vantelo/plugins/SFInstrument.h"

#include <cstddef>

namespace vantelo::ui
{
namespace
{
namespace sf_editor
{
namespace Color = kormi::ui::Constants::Color;

constexpr unsigned int KNOB_FLAGS = 7;
// Menu ids are the stored chorus type plus one, because a PopupMenu reports 0 when it is dismissed
// without a choice.
constexpr int CHORUS_SINE = 1;
constexpr int CHORUS_TRIANGLE = 2;
constexpr float TITLE_FONT = 18.0f;
constexpr float CAPTION_FONT = 15.0f;
constexpr int CAPTION_HEIGHT = 20;
constexpr float DOWN_FONT = 13.0f;
/** The selected preset's row: the selection colour, dimmed so its text stays readable. */
constexpr float SELECTION_ALPHA = 0.45f;

struct KnobSpec
{
    char const* caption;
    double minimum, maximum, interval;
};

// The row number is the knob number: rows 0 to 3 belong to the reverb panel and 4 to 7 to the
// chorus panel, and paint() takes its captions from here too. Steps count from the minimum, so
// Speed runs 0.1, 0.35, 0.6 and so on.
constexpr KnobSpec KNOB_SPECS[SFEditor::KNOBS] = {
    { "Room", 0.0, 1.0, 0.025 },  { "Damping", 0.0, 1.0, 0.025 }, { "Width", 0.0, 100.0, 1.0 },
    { "Level", 0.0, 1.0, 0.025 }, { "NR", 0.0, 99.0, 1.0 },       { "Level", 0.0, 10.0, 0.25 },
    { "Speed", 0.1, 5.0, 0.25 },  { "Depth", 0.0, 21.0, 0.25 },
};

/** Which fields a notification changed: every one, or the one at this offset in the structure. */
constexpr std::ptrdiff_t ALL_FIELDS = -1;

// Turns a field pointer into a number that still has a meaning for a copy of the record. The
// pointer must be null or point into this very record; one into another copy would give a
// meaningless distance.
template <class T>
std::ptrdiff_t offsetOf(T const& record, void const* field)
{
    if (field == nullptr)
        return ALL_FIELDS;
    return static_cast<char const*>(field) - reinterpret_cast<char const*>(&record);
}

// ALL_FIELDS is negative, so it cannot be mistaken for a real offset, the first of which is 0.
bool touches(std::ptrdiff_t changed, std::ptrdiff_t field)
{
    return changed == ALL_FIELDS || changed == field;
}

/** The SoundFont editor of an instrument, for the instrument's createEditor. */
juce::AudioProcessorEditor* makeEditor(SFInstrument& instrument)
{
    return new SFEditor(&instrument);
}
} // namespace sf_editor
} // namespace

// The hook is static, so one call serves all instruments; it has to come before the first editor
// is requested.
void SFEditor::install()
{
    SFInstrument::m_createEditor_S = &sf_editor::makeEditor;
}

SFEditor::SFEditor(SFInstrument* instrument)
    : juce::AudioProcessorEditor(instrument), m_pInstrument(instrument), m_spAlive(std::make_shared<SFEditor*>(this))
{
    namespace se = sf_editor;
    m_path.setReadOnly(true);
    m_path.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    m_path.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    addAndMakeVisible(m_path);
    for (int k = 0; k < KNOBS; ++k)
    {
        auto& knob = m_knobs[(size_t) k];
        knob = std::make_unique<kormi::ui::Knob>(juce::Slider::TextBoxBelow, se::KNOB_FLAGS);
        knob->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentWhite);
        auto const& spec = se::KNOB_SPECS[k];
        knob->setRange(spec.minimum, spec.maximum, spec.interval);
        knob->addListener(this);
        addAndMakeVisible(*knob);
    }
    m_pReverbOn = std::make_unique<ButtonOnOff>();
    m_pChorusOn = std::make_unique<ButtonOnOff>();
    for (auto* button : { m_pReverbOn.get(), m_pChorusOn.get() })
    {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    m_chorusType.m_outline = false;
    m_chorusType.m_menuProvider = [] {
        auto menu = std::make_shared<juce::PopupMenu>();
        menu->addItem(se::CHORUS_SINE, "Sine");
        menu->addItem(se::CHORUS_TRIANGLE, "Triangle");
        return menu;
    };
    // An id of 2 (Triangle) is stored as type 1, and Sine as type 0, which is how paint() reads it
    // for the panel title. A dismissed menu changes nothing.
    m_chorusType.m_onResult = [this](int id) {
        if (id == 0 || m_pInstrument->getSynth() == nullptr)
            return;
        auto copy = m_pInstrument->m_chorus;
        copy.type = id - 1;
        m_pInstrument->getSynth()->setEffect(m_pInstrument->getChannel(), copy, &copy.type);
    };
    addAndMakeVisible(m_chorusType);
    m_tree.setRootItemVisible(false);
    m_tree.setColour(juce::TreeView::selectedItemBackgroundColourId,
                     se::Color::SELECTION_MENU.withAlpha(se::SELECTION_ALPHA));
    addAndMakeVisible(m_tree);

    auto const& synth = m_pInstrument->getSynth();
    if (synth != nullptr)
        observe(synth);
    setSize(WIDTH, HEIGHT);
    // The effect controls stay disabled until onSountfontChanged() has shown a SoundFont. If the
    // file is missing, that call is not made and they remain so.
    enableUI(false);
    if (synth != nullptr)
    {
        if (synth->getFile().exists())
        {
            int const channel = m_pInstrument->getChannel();
            // Uses the listener callbacks to fill the editor, so the first display and later
            // changes take the same path. The null field pointers below ask for every control to
            // be set.
            onSountfontChanged(synth->getFile(), channel, m_pInstrument->m_program.bank,
                               m_pInstrument->m_program.program);
            onEffectChanged(channel, m_pInstrument->m_reverb, nullptr);
            onEffectChanged(channel, m_pInstrument->m_chorus, nullptr);
        }
        else
        {
            m_path.setColour(juce::TextEditor::textColourId, juce::Colours::red);
            m_path.setText(synth->getFile().getFullPathName(), false);
        }
    }
}

// Clears the shared pointer first, so that a posted update finds no editor to call. The
// synthesiser is held weakly and may already be gone, in which case there is no registration to
// undo.
SFEditor::~SFEditor()
{
    *m_spAlive = nullptr;
    if (auto observed = m_wpObserved.lock())
        observed->removeListener(this);
    // A TreeView does not own its root item, so it must let go of it before the item is destroyed.
    m_tree.setRootItem(nullptr);
    m_pRoot.reset();
}

// Keeps only a weak reference, so the editor does not prolong the synthesiser's life. It does not
// leave the synthesiser observed before; refresh() does that first.
void SFEditor::observe(std::shared_ptr<FluidSynth> const& synth)
{
    synth->addListener(this);
    m_wpObserved = synth;
}

void SFEditor::enableUI(bool enabled)
{
    // A synthesiser without effects groups has no reverb or chorus to edit.
    auto const& synth = m_pInstrument->getSynth();
    // Only a loaded synthesiser can rule the effects out; before loading, its group count is not
    // consulted. The program tree is not touched here, so programs can still be chosen when the
    // effects are disabled.
    bool const effects = enabled && (synth == nullptr || !synth->isLoaded() || synth->effectsGroups() > 0);
    for (auto& knob : m_knobs)
        knob->setEnabled(effects);
    m_pReverbOn->setEnabled(effects);
    m_pChorusOn->setEnabled(effects);
    m_chorusType.setEnabled(effects);
}

bool SFEditor::isLoaded() const
{
    auto const& synth = m_pInstrument->getSynth();
    return synth != nullptr && synth->getFile().existsAsFile() && synth->isLoaded();
}

//==============================================================================
void SFEditor::resized()
{
    // The controls get no bounds while nothing is loaded, and paint() then shows only the failure
    // text. For that reason refresh() calls this again after a successful load, even though the
    // size has not changed.
    if (!isLoaded())
        return;
    // Limiting each length to 0 or more keeps a very small window from producing negative sizes.
    // The same divisions are made in floating point in paint(), so a change to the halves or
    // insets here has to be repeated there.
    int const w = juce::jmax(getWidth() - 2 * INSET, 0);
    int const h = juce::jmax(getHeight() - 2 * INSET, 0);
    int const top = juce::jmin(h, HEADER);
    int const rest = h - top;
    int const upper = juce::jmin(rest, (rest + INSET) / 2);
    int const split = juce::jmin(w, (w + INSET) / 2);
    m_path.setBounds(INSET, juce::jmin(h, ROW) + INSET, w, ROW);
    m_tree.setBounds(10, top + juce::jmin(rest, ROW) + 10, juce::jmax(w - split - 6, 0),
                     juce::jmax(rest - juce::jmin(rest, ROW), 6) - 6);
    int const inner = juce::jmax(w - split - 2 * INSET, 0);
    int const knob = inner / 4;
    // Leaves room above the knobs for the panel title, the switch and the captions: knobs 60 wide
    // start 40 below the top of the panel's content.
    int const drop = 2 * knob / 3;
    int const x0 = split + 2 * INSET;
    int const chorusTop = top + upper + INSET;
    for (int i = 0; i < 4; ++i)
    {
        m_knobs[(size_t) i]->setBounds(x0 + i * knob, top + 2 * INSET + drop, knob, knob);
        m_knobs[(size_t) (i + 4)]->setBounds(x0 + i * knob, chorusTop + INSET + drop, knob, knob);
    }
    m_pReverbOn->setBounds(x0 + inner - BUTTON_WIDTH, top + 2 * INSET, BUTTON_WIDTH, BUTTON_HEIGHT);
    m_pChorusOn->setBounds(x0 + inner - BUTTON_WIDTH, chorusTop + INSET, BUTTON_WIDTH, BUTTON_HEIGHT);
    m_chorusType.setBounds(split + TYPE_BOX_X, chorusTop + TYPE_BOX_Y, TYPE_BOX_SIZE, TYPE_BOX_SIZE);
}

juce::String SFEditor::failureText() const
{
    // A SoundFont is loaded when the audio engine prepares; without a device it never does,
    // and the file is not to blame.
    auto* engine = Highlander<AudioEngine>::instance();
    if (engine == nullptr || !engine->isEnginePrepared())
        return NO_DEVICE_TEXT;
    auto const& synth = m_pInstrument->getSynth();
    return "Failed to read soundfont " + (synth != nullptr ? synth->getFile().getFullPathName() : juce::String());
}

void SFEditor::paint(juce::Graphics& g)
{
    namespace se = sf_editor;
    g.fillAll(se::Color::BACKGROUND_WINDOW);
    float const inset = (float) INSET;
    float const w = (float) juce::jmax(getWidth() - 2 * INSET, 0);
    float const h = (float) juce::jmax(getHeight() - 2 * INSET, 0);
    if (!isLoaded())
    {
        g.setColour(juce::Colours::red);
        g.drawText(failureText(), juce::Rectangle<float>(inset, inset, w, h), juce::Justification::centred, true);
        return;
    }
    float const top = juce::jmin(h, (float) HEADER);
    // Repeats the split of resized() so that the panels lie behind the controls placed there.
    float const half = juce::jmin((w + inset) * 0.5f, w);
    float const upper = juce::jmin((h - top + inset) * 0.5f, h - top);
    float const panelHeight = h - top - upper;
    struct Panel
    {
        juce::Rectangle<float> area;
        juce::String title;
    };
    // The order matters: the loop below draws the first three titles, and the captions pick panel
    // 2 for the reverb knobs and panel 3 for the chorus knobs.
    Panel const panels[] = {
        { { inset, inset, w, (float) (HEADER - INSET) }, "SOUNDFONT" },
        { { inset, top + inset, w - half, h - top }, "PROGRAMS" },
        { { half + inset, top + inset, w - half, panelHeight }, "REVERB" },
        { { half + inset, top + inset + upper, w - half, panelHeight },
          m_chorusTypeShown == 0 ? "CHORUS (Sine)" : "CHORUS (Triangle)" },
    };
    for (auto const& panel : panels)
    {
        g.setColour(se::Color::BACKGROUND_TAB);
        g.fillRoundedRectangle(panel.area, CORNER);
    }
    g.setColour(se::Color::TAB_INDICATOR);
    g.setFont(se::TITLE_FONT);
    for (int i = 0; i < 3; ++i)
        g.drawText(panels[i].title, panels[i].area.reduced(inset), juce::Justification::topLeft, true);
    // This font stays in force for the knob captions as well.
    g.setFont(se::CAPTION_FONT);
    g.drawText(panels[3].title, panels[3].area.reduced(inset), juce::Justification::topLeft, true);

    g.setColour(se::Color::STD_OUTLINE);
    float const q = juce::jmax(w - half - 2 * inset, 0.0f) / 4.0f;
    for (int k = 0; k < KNOBS; ++k)
    {
        auto const& panel = panels[k < 4 ? 2 : 3].area;
        // Puts the caption just above its knob. With q at 60 the knob starts 40 below the
        // content's top and the caption at 19; being 20 high, it ends one pixel before the knob.
        float const y = panel.getY() + inset + 2.0f * q / 3.0f - 21.0f;
        g.drawText(se::KNOB_SPECS[k].caption,
                   juce::Rectangle<float>(half + 2 * inset + (float) (k % 4) * q, y, q, (float) se::CAPTION_HEIGHT),
                   juce::Justification::centred, true);
    }
}

//==============================================================================
double SFEditor::reverbField(sf::Reverb const& reverb, int knob)
{
    switch (knob)
    {
        case ROOM: return reverb.roomsize;
        case DAMPING: return reverb.damp;
        case WIDTH_KNOB: return reverb.width;
        default: return reverb.level;
    }
}

double SFEditor::chorusField(sf::Chorus const& chorus, int knob)
{
    switch (knob)
    {
        // Reads the signed count as unsigned, mirroring the conversion in sliderValueChanged(). A
        // stored -1 would become 4294967295, which the slider limits to its maximum of 99.
        case VOICES: return (double) (unsigned int) chorus.nr;
        case CHORUS_LEVEL: return chorus.level;
        case SPEED: return chorus.speed;
        default: return chorus.depth;
    }
}

// The new state is derived from the instrument's record, not from the button's own toggle state;
// the button takes its colour and text when showReverb() or showChorus() sets it. The field
// pointer has to point into the copy being passed, because its offset is what identifies the
// field.
void SFEditor::buttonClicked(juce::Button* button)
{
    auto const& synth = m_pInstrument->getSynth();
    if (synth == nullptr)
        return;
    int const channel = m_pInstrument->getChannel();
    if (button == m_pReverbOn.get())
    {
        auto copy = m_pInstrument->m_reverb;
        copy.on = copy.on == 0 ? 1 : 0;
        synth->setEffect(channel, copy, &copy.on);
    }
    else if (button == m_pChorusOn.get())
    {
        auto copy = m_pInstrument->m_chorus;
        copy.on = copy.on == 0 ? 1 : 0;
        synth->setEffect(channel, copy, &copy.on);
    }
}

void SFEditor::sliderValueChanged(juce::Slider* slider)
{
    auto const& synth = m_pInstrument->getSynth();
    int knob = 0;
    // Ends at KNOBS if the slider is not one of the editor's knobs, and the check below then
    // ignores it.
    while (knob < KNOBS && m_knobs[(size_t) knob].get() != slider)
        ++knob;
    if (synth == nullptr || knob == KNOBS)
        return;
    int const channel = m_pInstrument->getChannel();
    auto const value = slider->getValue();
    if (knob < VOICES)
    {
        auto copy = m_pInstrument->m_reverb;
        // Indexed directly by knob number, so the order must follow the reverb rows of KNOB_SPECS:
        // knob 2 writes width.
        float* fields[] = { &copy.roomsize, &copy.damp, &copy.width, &copy.level };
        *fields[knob] = (float) value;
        // A refused value is put back: the knob shows what the instrument plays.
        if (!synth->setEffect(channel, copy, fields[knob]))
            showReverb(m_pInstrument->m_reverb, (int) sf_editor::ALL_FIELDS);
        return;
    }
    auto copy = m_pInstrument->m_chorus;
    void const* field = nullptr;
    // The count is an integer and the other three are floats, so a single array of float pointers
    // as used for the reverb would not do here.
    switch (knob)
    {
        case VOICES:
            copy.nr = (int32_t) (unsigned int) value;
            field = &copy.nr;
            break;
        case CHORUS_LEVEL:
            copy.level = (float) value;
            field = &copy.level;
            break;
        case SPEED:
            copy.speed = (float) value;
            field = &copy.speed;
            break;
        default:
            copy.depth = (float) value;
            field = &copy.depth;
            break;
    }
    if (!synth->setEffect(channel, copy, field))
        showChorus(m_pInstrument->m_chorus, (int) sf_editor::ALL_FIELDS);
}

//==============================================================================
void SFEditor::itemClicked(kormi::ui::TreeSoleView::Item const* item)
{
    auto const* row = dynamic_cast<Item const*>(item);
    auto const& synth = m_pInstrument->getSynth();
    // A preset of -1 marks a row that only groups others; clicking it selects no program.
    if (row != nullptr && row->m_preset != -1 && synth != nullptr)
        synth->setProgram(m_pInstrument->getChannel(), row->m_bank, row->m_preset);
}

// Common path for both effect records. A synthesiser reports changes for its channels, so those of
// other channels are dropped first. The offset is computed before anything is posted: the queued
// call works on a copy of the record, and changedField may no longer be valid by then.
template <class Record>
void SFEditor::showOnMessageThread(int channel, Record const& record, void const* changedField,
                                   void (SFEditor::*show)(Record const&, int))
{
    if (channel != m_pInstrument->getChannel())
        return;
    auto const field = (int) sf_editor::offsetOf(record, changedField);
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        (this->*show)(record, field);
        return;
    }
    // Two checks are needed when the call runs: the weak pointer fails once the editor's member is
    // gone, and the inner pointer is null from the start of the destructor.
    juce::MessageManager::callAsync([alive = std::weak_ptr<SFEditor*>(m_spAlive), record, field, show] {
        if (auto editor = alive.lock(); editor != nullptr && *editor != nullptr)
            ((*editor)->*show)(record, field);
    });
}

void SFEditor::onEffectChanged(int channel, sf::Reverb const& reverb, void const* changedField)
{
    showOnMessageThread(channel, reverb, changedField, &SFEditor::showReverb);
}

void SFEditor::onEffectChanged(int channel, sf::Chorus const& chorus, void const* changedField)
{
    showOnMessageThread(channel, chorus, changedField, &SFEditor::showChorus);
}

// Sets only the controls the change touches, which leaves the other knobs alone while one is being
// dragged. Notifications are suppressed because a notifying setValue() would call
// sliderValueChanged() and send the value to the synthesiser again.
void SFEditor::showReverb(sf::Reverb const& reverb, int field)
{
    using se_t = std::ptrdiff_t;
    if (sf_editor::touches(field, (se_t) offsetof(sf::Reverb, on)))
        m_pReverbOn->setToggleState(reverb.on != 0, juce::dontSendNotification);
    se_t const offsets[] = { (se_t) offsetof(sf::Reverb, roomsize), (se_t) offsetof(sf::Reverb, damp),
                             (se_t) offsetof(sf::Reverb, width), (se_t) offsetof(sf::Reverb, level) };
    for (int k = ROOM; k <= REVERB_LEVEL; ++k)
        if (sf_editor::touches(field, offsets[k]))
            m_knobs[(size_t) k]->setValue(reverbField(reverb, k), juce::dontSendNotification);
}

void SFEditor::showChorus(sf::Chorus const& chorus, int field)
{
    using se_t = std::ptrdiff_t;
    if (sf_editor::touches(field, (se_t) offsetof(sf::Chorus, on)))
        m_pChorusOn->setToggleState(chorus.on != 0, juce::dontSendNotification);
    // Here the table starts at the first chorus knob, hence the subtraction of VOICES when it is
    // indexed; the reverb table is indexed by the knob number itself.
    se_t const offsets[] = { (se_t) offsetof(sf::Chorus, nr), (se_t) offsetof(sf::Chorus, level),
                             (se_t) offsetof(sf::Chorus, speed), (se_t) offsetof(sf::Chorus, depth) };
    for (int k = VOICES; k <= DEPTH; ++k)
        if (sf_editor::touches(field, offsets[k - VOICES]))
            m_knobs[(size_t) k]->setValue(chorusField(chorus, k), juce::dontSendNotification);
    if (sf_editor::touches(field, (se_t) offsetof(sf::Chorus, type)))
    {
        // The type has no knob. It is visible only in the panel title that paint() draws, so the
        // editor must be repainted.
        m_chorusTypeShown = chorus.type;
        repaint();
    }
}

void SFEditor::onSountfontChanged(juce::File const& file, int channel, int bank, int program)
{
    if (channel != m_pInstrument->getChannel())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        refresh(file, bank, program);
        enableUI(true);
        return;
    }
    // The file is captured by value along with the numbers, so the posted call does not depend on
    // the caller's arguments.
    juce::MessageManager::callAsync([alive = std::weak_ptr<SFEditor*>(m_spAlive), file, bank, program] {
        if (auto editor = alive.lock(); editor != nullptr && *editor != nullptr)
        {
            (*editor)->refresh(file, bank, program);
            (*editor)->enableUI(true);
        }
    });
}

void SFEditor::refresh(juce::File const& file, int bank, int program)
{
    if (m_path.getText() == file.getFullPathName())
        return; // another program of the same SoundFont: the tree stays as it is
    auto const& synth = m_pInstrument->getSynth();
    // If the instrument has been given another synthesiser, the editor leaves the old one before
    // joining the new one. When it is the same, neither step runs, so the listener is not
    // registered twice.
    if (auto observed = m_wpObserved.lock(); observed != nullptr && observed != synth)
        observed->removeListener(this);
    if (synth != nullptr && m_wpObserved.lock() != synth)
        observe(synth);

    m_path.setText(file.getFullPathName(), false);
    // Detached before m_pRoot is reset or replaced below, since either would delete an item the
    // tree still shows.
    m_tree.setRootItem(nullptr);
    if (synth == nullptr || !synth->isLoaded())
    {
        m_pRoot.reset();
        // The colour id applies to text inserted from now on, while applyColourToAllText()
        // recolours the path already set above.
        m_path.setColour(juce::TextEditor::textColourId, juce::Colours::red);
        m_path.applyColourToAllText(juce::Colours::red);
        return;
    }
    m_pRoot = std::make_unique<Item>(this, synth);
    m_tree.setRootItem(m_pRoot.get());
    m_pRoot->setOpen(true);
    m_path.setColour(juce::TextEditor::textColourId, juce::Colours::white);
    m_path.applyColourToAllText(juce::Colours::white);
    resized();

    // Finds the first top-level row that passes the test, or null if there is none.
    auto const topRow = [this](auto&& test) -> Item* {
        for (int i = 0; i < m_pRoot->getNumSubItems(); ++i)
            if (auto* row = dynamic_cast<Item*>(m_pRoot->getSubItem(i)); row != nullptr && test(*row))
                return row;
        return nullptr;
    };
    auto* row = topRow([bank](Item const& r) { return r.m_bank == bank; });
    if (row == nullptr)
        return;
    // A row with a family means that the top level is grouped by family, so the bank match only
    // reveals the grouping and a second search finds the right family.
    if (row->m_family != -1)
    {
        // Each family covers eight programs: 42 falls in family 5. A program outside 0 to 127
        // falls back to family 0.
        int const family = program >= 0 && program < 128 ? program / 8 : 0;
        row = topRow([family](Item const& r) { return r.m_family == family; });
        if (row == nullptr)
            return;
    }
    // The parent has to be open for the preset's row to be scrolled into view. If no child has
    // this program, the row is left open with nothing selected.
    row->setOpen(true);
    for (int i = 0; i < row->getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<Item*>(row->getSubItem(i)); child != nullptr && child->m_preset == program)
        {
            child->setSelected(true, true, juce::dontSendNotification);
            m_tree.scrollToKeepItemVisible(child);
            return;
        }
}

//==============================================================================
void SFEditor::ButtonOnOff::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    constexpr double BRIGHTEN = 1.4;
    auto const base = getToggleState() ? juce::Colour(0, 201, 0) : juce::Colour(201, 0, 0);
    // Moves a channel towards 255 by dividing its distance from it by 1.4: 201 becomes 217 and 0
    // becomes 73, so green (0, 201, 0) gives (73, 217, 73). The radial gradient runs from that
    // shade in the centre to the base colour at the corner.
    auto const brighten = [](juce::uint8 c) { return (juce::uint8)(255 - (int) ((255 - c) / BRIGHTEN)); };
    auto const bright = juce::Colour(brighten(base.getRed()), brighten(base.getGreen()), brighten(base.getBlue()));
    auto const bounds = getLocalBounds().toFloat();
    g.setGradientFill(
        juce::ColourGradient(bright, bounds.getCentre(), base, { bounds.getWidth(), bounds.getHeight() }, true));
    g.fillRoundedRectangle(bounds, CORNER);
    g.setColour(highlighted ? juce::Colours::white : kormi::ui::Constants::Color::STD_OUTLINE);
    // Only a pressed button sets a font; otherwise the text uses the one the graphics context
    // already has.
    if (down)
        g.setFont(sf_editor::DOWN_FONT);
    g.drawText(getToggleState() ? "ON" : "OFF", getLocalBounds(), juce::Justification::centred, false);
}
} // namespace vantelo::ui
