/*
 * Draws a layer's sounds as rectangles over key and velocity, lets the mouse and keys select, move
 * and delete them, and tracks which notes sound or are selected. Note data crosses threads one
 * way: onIncomingMidiMessages fills atomics and raises m_changed, then timerCallback copies the
 * velocities into m_drawnVelocity, which both the grid and the keyboard paint from. Region
 * geometry is cached in m_regions, so computeRegionRects must run after the map, the layer or the
 * size changes. Note selection ends in selectNoteNumber whether it came from the on-screen
 * keyboard or from MIDI, and keeps the two chain multi-selections in line with m_selectedNotes.
 */
#include "ombrix/ui/SamplesMapComponent.h"

#include "ombrix/Settings.h"
#include "ombrix/SoundRenderer.h"
#include "ombrix/Synth.h"
#include "ombrix/ui/EditorFactory.h"

#include <algorithm>
#include <utility>

namespace ombrix::ui
{
namespace
{
// This setting decides which path selects notes: handleNoteOn when it is off, timerCallback when
// it is on. Both test it, so one played note is not selected twice.
bool noteSelectionFromMidi()
{
    return (int) Settings::getValue(Settings::ui_midi_input_note_selection) != 0;
}

/** The live map's sounds in the selection, in selection order. */
std::vector<std::shared_ptr<Sound>> lockAll(std::vector<std::weak_ptr<Sound>> const& sounds)
{
    // The returned strong references keep the sounds alive while the caller works on them; sounds
    // that have already gone are left out.
    std::vector<std::shared_ptr<Sound>> live;
    for (auto const& w : sounds)
        if (auto s = w.lock())
            live.push_back(std::move(s));
    return live;
}
} // namespace

//==============================================================================
SamplesMapComponent::VirtualKeyboard::VirtualKeyboard(juce::MidiKeyboardState& keyboardState,
                                                      SamplesMapComponent& owner)
    : kormi::ui::MidiKeyboard(keyboardState, juce::KeyboardComponentBase::horizontalKeyboard), m_owner(owner)
{
    setAvailableRange(0, 127);
    setScrollButtonsVisible(false);
    // Keyboard focus stays with the grid, whose keyPressed handles the arrow and delete keys.
    setWantsKeyboardFocus(false);
}

// The range test comes before the bitset access, because test() throws for an index past 127.
bool SamplesMapComponent::VirtualKeyboard::selected(int note) const
{
    return m_owner.isPercussion() && note >= 0 && note < 128 && m_owner.m_selectedNotes.test((size_t) note);
}

// Both key painters pass through here, so white and black keys follow the same rules. The callback
// does the base class drawing with the down and over states chosen here.
template <typename Draw>
void SamplesMapComponent::VirtualKeyboard::drawKey(int note, bool isDown, bool isOver, Draw&& draw)
{
    if (selected(note))
    {
        // A selected percussion note shows pressed, in the selection colour.
        auto const previous = findColour(keyDownOverlayColourId);
        // The base class looks the overlay colour up on the component while drawing, so it is
        // swapped for this one key and put back before the next key is drawn.
        setColour(keyDownOverlayColourId, editorSkin().sampling_grid_selection);
        draw(true, false);
        setColour(keyDownOverlayColourId, previous);
        return;
    }
    // Reads the tick's copy rather than the atomics, so a key and its velocity mark in the grid
    // show the same moment.
    bool const sounding = note >= 0 && note < 128 && m_owner.m_drawnVelocity[(size_t) note] > 0;
    draw(isDown || sounding, isOver);
}

void SamplesMapComponent::VirtualKeyboard::drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area,
                                                         bool isDown, bool isOver, juce::Colour lineColour,
                                                         juce::Colour textColour)
{
    drawKey(note, isDown, isOver, [&](bool down, bool over) {
        juce::MidiKeyboardComponent::drawWhiteNote(note, g, area, down, over, lineColour, textColour);
    });
}

void SamplesMapComponent::VirtualKeyboard::drawBlackNote(int note, juce::Graphics& g, juce::Rectangle<float> area,
                                                         bool isDown, bool isOver, juce::Colour noteFillColour)
{
    drawKey(note, isDown, isOver, [&](bool down, bool over) {
        juce::MidiKeyboardComponent::drawBlackNote(note, g, area, down, over, noteFillColour);
    });
}

//==============================================================================
SamplesMapComponent::SamplesMapComponent()
{
    setWantsKeyboardFocus(true);
    m_pKeyboard = std::make_unique<VirtualKeyboard>(m_keyboardState, *this);
    addAndMakeVisible(*m_pKeyboard);
    m_keyboardState.addListener(this);
    startTimer(TIMER_MS);
    m_frames.follow(*this, TIMER_MS);
}

// The instrument may outlive this component, so it must drop its listener pointer before the
// members that onIncomingMidiMessages writes are destroyed.
SamplesMapComponent::~SamplesMapComponent()
{
    if (auto instrument = m_instrument.lock())
    {
        instrument->clearMidiListener(this);
        stopNoteSelections(*instrument);
    }
    stopTimer();
    m_keyboardState.removeListener(this);
}

// m_layer is a raw pointer that may already dangle. It is only compared by address with the layers
// the instrument still owns, and is not dereferenced.
void SamplesMapComponent::stopNoteSelections(Instrument& instrument)
{
    // The multi-selections listen to the layer's entities: they leave them while the
    // layer still belongs to the instrument (a removed layer took its entities along).
    bool const layerLives = std::any_of(instrument.layers.begin(), instrument.layers.end(),
                                        [this](auto const& l) { return l.get() == m_layer; });
    if (layerLives)
        for (auto* ms : { m_chainsSelection.get(), m_insertsSelection.get() })
            if (ms != nullptr)
                ms->stopListening();
}

bool SamplesMapComponent::isPercussion() const
{
    auto instrument = m_instrument.lock();
    return instrument != nullptr && (instrument->kindFlags & Instrument::percussion) != 0;
}

// A note without a chain of its own falls back to the first one: in a layer with a single chain,
// note 60 yields chain 0, the same as note 0. Several notes can therefore share a chain. Either
// half of the pair is null when its list is empty.
std::pair<Chain*, Chain*> SamplesMapComponent::chainsOf(int k) const
{
    if (m_layer == nullptr || m_layer->chains.empty())
        return { nullptr, nullptr };
    auto const pick = [k](std::vector<std::unique_ptr<Chain>> const& list) -> Chain* {
        if (list.empty())
            return nullptr;
        return k >= 0 && k < (int) list.size() ? list[(size_t) k].get() : list.front().get();
    };
    return { pick(m_layer->chains), pick(m_layer->inserts) };
}

// With the same instrument and layer as before this changes nothing. A new layer of the same
// instrument keeps the note selection and rebuilds the multi-selections on the new layer's chains.
void SamplesMapComponent::setInstrument(std::shared_ptr<Instrument> const& instrument, Synth* layer)
{
    auto previous = m_instrument.lock();
    bool const newInstrument = previous != instrument;
    bool const newLayer = layer != m_layer;
    if (newInstrument || newLayer)
    {
        // Must run before m_layer is replaced below, since stopNoteSelections checks the old layer
        // against the old instrument.
        if (previous != nullptr)
            stopNoteSelections(*previous);
        m_chainsSelection.reset();
        m_insertsSelection.reset();
    }
    if (newInstrument)
    {
        if (previous != nullptr)
            previous->clearMidiListener(this);
        // Note 0 is both current and selected from the start, so the current note has its bit set
        // when the multi-selections are made.
        m_currentNote = 0;
        m_selectedNotes.reset();
        m_selectedNotes.set(0);
        m_instrument = instrument;
        if (instrument != nullptr)
            instrument->setMidiListener(this);
    }
    m_layer = layer;
    // isPercussion() reads m_instrument, so this test has to follow the assignment above.
    if ((newInstrument || newLayer) && isPercussion() && layer != nullptr)
    {
        // The current note's chains become the masters; the other selected notes are then added to
        // them one by one.
        auto const [chain, insert] = chainsOf(m_currentNote);
        m_chainsSelection = std::make_unique<Chain::MultiSelection>(chain);
        m_insertsSelection = std::make_unique<Chain::MultiSelection>(insert);
        for (int k = 0; k < 128; ++k)
            if (k != m_currentNote && m_selectedNotes.test((size_t) k))
                addNoteChains(k);
    }
}

// Piano keys are unevenly spaced, so only the octave starts come from the keyboard and the twelve
// notes between get equal steps. If an octave is 84 pixels wide, a step is 7 and note 61 lies 7
// pixels right of the start of key 60. The keyboard needs its final layout before this is called.
float SamplesMapComponent::noteX(int n) const
{
    auto const& k = *m_pKeyboard;
    float const s = (k.getKeyStartPosition(12) - k.getKeyStartPosition(0)) / 12.0f;
    int const octave = 12 * (n / 12);
    return k.getKeyStartPosition(std::min(octave, 120)) + (float) (n - std::min(octave, 120)) * s;
}

// High velocities lie at the top. Both ranges are inclusive, hence the + 1: at a height of 256
// each velocity takes 2 pixels, so velocities 64 to 127 give top 256 - 128 * 2 = 0 and height 64 *
// 2 = 128. Without a map, a layer or any sounds the region list is left empty.
void SamplesMapComponent::computeRegionRects()
{
    m_regions.clear();
    auto map = m_samplesMap.lock();
    if (map == nullptr || m_layer == nullptr || map->sounds.empty())
        return;
    float const W = (float) getWidth(), H = (float) getHeight();
    float const r = H / 128.0f;
    // The selected flags are rebuilt from m_selectedSounds, so the selection survives a
    // recomputation although the old rectangles are thrown away.
    auto const selected = lockAll(m_selectedSounds);
    for (auto const& sound : map->sounds)
    {
        // A current group of -1 lets the sounds of all groups through.
        if (map->currentGroup != -1 && sound->groupIndex() != map->currentGroup)
            continue;
        auto const* region = sound->region();
        float const left = noteX(region->lowKey);
        // Key 127 has no following key to end at, so its right edge is taken from the component's
        // width, with the min keeping it from going below zero.
        float const right = region->highKey == 127 ? W - std::min(W, 3.0f) : noteX(region->highKey + 1);
        float const top = H - (float) (region->highVelocity + 1) * r;
        float const height = (float) (region->highVelocity - region->lowVelocity + 1) * r;
        bool const isSelected = std::find(selected.begin(), selected.end(), sound) != selected.end();
        m_regions.push_back({ sound, { left, top, right - left, height }, isSelected });
    }
}

void SamplesMapComponent::resized()
{
    // Below 4 pixels there is no room left of the 3 pixel right margin, so the previous rectangles
    // are kept.
    if (getWidth() >= 4)
        computeRegionRects();
}

void SamplesMapComponent::paint(juce::Graphics& g)
{
    auto const& palette = editorSkin();
    float const W = (float) getWidth(), H = (float) getHeight();
    g.setColour(palette.sampling_grid_lines);
    for (int n = 0; n < 128; ++n)
    {
        // The first note of each octave gets the heavier line.
        float const thickness = n % 12 == 0 ? 1.5f : 0.7f;
        g.fillRect(juce::Rectangle<float>(noteX(n), 0.0f, thickness, H));
    }
    g.fillRect(juce::Rectangle<float>(W - 2.0f, 0.0f, 1.5f, H));
    // Horizontal lines stand at steps 0, 16, 32 and so on to 112, with every second one heavier.
    for (int k = 0; k < 127; k += 16)
        g.fillRect(juce::Rectangle<float>(0.0f, (float) k * H / 127.0f, W, k % 32 == 0 ? 1.5f : 0.7f));
    g.fillRect(juce::Rectangle<float>(0.0f, H - 1.0f, W, 1.5f));

    for (auto const& rgn : m_regions)
    {
        // A sound deleted elsewhere leaves its rectangle in m_regions until the next
        // computeRegionRects, so it is skipped here.
        auto sound = rgn.sound.lock();
        if (sound == nullptr)
            continue;
        auto colour = rgn.selected ? palette.sampling_grid_selection
                                   : (sound->chain != nullptr ? palette.sampling_grid_region.brighter(0.1f)
                                                              : palette.sampling_grid_region);
        // The fill is half transparent, so grid lines and overlapping regions stay visible beneath
        // it; the outline is drawn in the full colour.
        g.setColour(colour.withAlpha((juce::uint8) 0x80));
        g.fillRect(rgn.rect);
        g.setColour(colour);
        g.drawRect(rgn.rect, 1.0f);
    }

    float const s = (noteX(12) - noteX(0)) / 12.0f;
    g.setColour(juce::Colours::red);
    for (int n = 0; n < 128; ++n)
    {
        int const v = m_drawnVelocity[(size_t) n];
        if (v <= 0)
            continue;
        // Velocity 127 puts the mark at the very top. markArea repeats this geometry to find what
        // to repaint, so the two must be changed together.
        float const x = noteX(n);
        float const width = n == 127 ? W - std::min(W, 3.0f) - x : s;
        g.fillRect(juce::Rectangle<float>(x, H - (float) v * H / 127.0f, width, 1.0f));
    }

    if (m_lasso.has_value())
    {
        g.setColour(palette.sampling_grid_lines.withAlpha((juce::uint8) 0x80));
        g.fillRect(*m_lasso);
    }
}

//==============================================================================
void SamplesMapComponent::mouseDown(juce::MouseEvent const& e)
{
    m_mouseDown = e.position;
    // Without a lasso, mouseUp treats the gesture as a plain click.
    m_lasso.reset();
}

void SamplesMapComponent::mouseDrag(juce::MouseEvent const& e)
{
    // The rectangle is built from two opposite corners, so the drag may go in any direction.
    m_lasso = juce::Rectangle<float>(m_mouseDown, e.position);
    repaint();
}

// The selection is replaced, not extended. A lasso takes the regions it touches; if that selects
// nothing, or there was no lasso, the region under the release point is taken. A click on empty
// grid thus clears the selection.
void SamplesMapComponent::mouseUp(juce::MouseEvent const& e)
{
    for (auto& rgn : m_regions)
        rgn.selected = false;
    m_selectedSounds.clear();
    if (m_lasso.has_value())
        for (auto& rgn : m_regions)
            if (rgn.rect.intersects(*m_lasso) && !rgn.sound.expired())
            {
                rgn.selected = true;
                m_selectedSounds.push_back(rgn.sound);
            }
    if (m_selectedSounds.empty())
        for (auto& rgn : m_regions)
            if (rgn.rect.contains(e.position) && !rgn.sound.expired())
            {
                rgn.selected = true;
                m_selectedSounds.push_back(rgn.sound);
                // Where regions overlap, a click takes only the first in the map's order.
                break;
            }
    if (auto instrument = m_instrument.lock())
        instrument->soundRenderer()->stopRequested.store(true, std::memory_order_release);
    // Called once m_selectedSounds is complete, so the callback sees the new selection.
    notifySelection();
    m_lasso.reset();
    repaint();
}

void SamplesMapComponent::notifySelection()
{
    if (onSelectionChanged)
        onSelectionChanged();
}

// Returning false leaves the key to the parent component, as happens without a map or for a key
// not handled here.
bool SamplesMapComponent::keyPressed(juce::KeyPress const& key)
{
    auto map = m_samplesMap.lock();
    if (map == nullptr)
        return false;
    auto const code = key.getKeyCode();
    bool const force = key.getModifiers().isCommandDown();
    // One row for each arrow key: the step in keys and velocities, the property to sort by, and
    // which end of the selection moves first.
    struct Move
    {
        int code, keyDelta, velocityDelta;
        bool byVelocity, highestFirst;
    };
    static Move const moves[] = {
        { juce::KeyPress::upKey, 0, 1, true, true },
        { juce::KeyPress::downKey, 0, -1, true, false },
        { juce::KeyPress::leftKey, -1, 0, false, false },
        { juce::KeyPress::rightKey, 1, 0, false, true },
    };
    for (auto const& move : moves)
    {
        if (code != move.code)
            continue;
        auto sounds = lockAll(m_selectedSounds);
        // Sounds move in the order of travel, leading one first, so that a neighbour vacates its
        // place before the next arrives. With low keys 60 and 61 and the right arrow, 61 goes to
        // 62 before 60 goes to 61. Equal positions keep their selection order.
        std::stable_sort(sounds.begin(), sounds.end(), [&move](auto const& a, auto const& b) {
            int const x = move.byVelocity ? a->region()->lowVelocity : a->region()->lowKey;
            int const y = move.byVelocity ? b->region()->lowVelocity : b->region()->lowKey;
            return move.highestFirst ? x > y : x < y;
        });
        for (auto const& s : sounds)
            map->moveSound(s.get(), move.keyDelta, move.velocityDelta, force);
        computeRegionRects();
        repaint();
        return true;
    }
    // Delete works only without modifier keys; a mouse button held at the same time is ignored.
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        // These references outlive the block below, so a removed sound is not destroyed while the
        // instrument lock is held.
        auto const selected = lockAll(m_selectedSounds);
        {
            // Declared before the lock, so the instrument is released only after the lock has
            // been.
            auto instrument = m_instrument.lock();
            std::optional<Instrument::Lock> lock;
            if (instrument != nullptr)
                lock.emplace(instrument.get());
            auto& list = map->sounds;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](auto const& s) {
                                          return std::find(selected.begin(), selected.end(), s) != selected.end();
                                      }),
                       list.end());
        }
        m_selectedSounds.clear();
        computeRegionRects();
        repaint();
        notifySelection();
        return true;
    }
    return false;
}

//==============================================================================
void SamplesMapComponent::addNoteChains(int k)
{
    auto const [chain, insert] = chainsOf(k);
    // The master must not become its own slave. This arises when a note falls back to the first
    // chain: with one chain and current note 0, adding note 60 yields the master again.
    if (m_chainsSelection != nullptr && chain != nullptr && chain != m_chainsSelection->master)
        m_chainsSelection->add(chain);
    if (m_insertsSelection != nullptr && insert != nullptr && insert != m_insertsSelection->master)
        m_insertsSelection->add(insert);
}

void SamplesMapComponent::removeNoteChains(int k)
{
    auto const [chain, insert] = chainsOf(k);
    if (m_chainsSelection != nullptr && chain != nullptr)
        m_chainsSelection->remove(chain);
    if (m_insertsSelection != nullptr && insert != nullptr)
        m_insertsSelection->remove(insert);
}

// Notes outside 0 to 127 are ignored. For an instrument that is not percussion there are no
// multi-selections, so only the note numbers are kept.
void SamplesMapComponent::selectNoteNumber(int note)
{
    if (note < 0 || note > 127)
        return;
    auto const mods = juce::ModifierKeys::currentModifiers;
    bool const multi = m_chainsSelection != nullptr;
    // A chord extends the selection this way: its first note starts a new group and becomes
    // current, and the others, arriving with at least two notes held, are toggled on.
    if (mods.isCommandDown() || (m_heldCount.load(std::memory_order_relaxed) >= 2 && !m_newGroup.load()))
    {
        m_newGroup.store(false);
        m_selectedNotes.flip((size_t) note);
        if (multi)
        {
            if (m_selectedNotes.test((size_t) note))
                addNoteChains(note);
            else
                removeNoteChains(note);
        }
        // -1 reports that the set changed while the current note did not.
        if (onNoteSelected)
            onNoteSelected(-1);
        return;
    }
    if (mods.isShiftDown())
    {
        if (multi)
        {
            // The current note is left out of the range because its chains are the masters. With
            // current note 40, note 43 adds 41 to 43 and note 37 adds 37 to 39. Notes selected
            // earlier stay selected.
            int const from = note > m_currentNote ? m_currentNote + 1 : note;
            int const to = note > m_currentNote ? note : m_currentNote - 1;
            for (int k = from; k <= to; ++k)
            {
                m_selectedNotes.set((size_t) k);
                addNoteChains(k);
            }
        }
        if (onNoteSelected)
            onNoteSelected(-1);
        return;
    }
    if (note == m_currentNote && m_selectedNotes.count() == 1)
    {
        // The first note of a new group may be the current one: the group has begun.
        m_newGroup.store(false);
        return;
    }
    m_currentNote = note;
    m_selectedNotes.reset();
    m_selectedNotes.set((size_t) note);
    m_newGroup.store(false);
    if (multi)
    {
        auto const [chain, insert] = chainsOf(note);
        for (auto [ms, c] :
             { std::pair { m_chainsSelection.get(), chain }, std::pair { m_insertsSelection.get(), insert } })
        {
            // The old chains are left before master and slaves are overwritten. Both selections
            // are created together in setInstrument, so the test of the first one covers the
            // second.
            ms->stopListening();
            ms->slaves.clear();
            ms->master = c;
        }
    }
    if (onNoteSelected)
        onNoteSelected(note);
}

//==============================================================================
void SamplesMapComponent::handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    // With MIDI selection on, the timer picks the note up from m_held instead.
    if (isPercussion() && !noteSelectionFromMidi())
        selectNoteNumber(note);
    // The keyboard state gives velocity as 0 to 1, MIDI needs 0 to 127: 0.5 becomes 63.5 and is
    // sent as 64.
    if (m_sendMidi)
        m_sendMidi(juce::MidiMessage::noteOn(juce::jlimit(1, 16, channel), note,
                                             (juce::uint8) juce::jlimit(0, 127, juce::roundToInt(velocity * 127.0f))));
}

void SamplesMapComponent::handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float)
{
    if (m_sendMidi)
        m_sendMidi(juce::MidiMessage::noteOff(juce::jlimit(1, 16, channel), note));
}

// Runs on the audio thread, so it neither locks nor allocates. In m_held, 0 means not played in
// this group, 1 held, and -1 played and already released.
void SamplesMapComponent::onIncomingMidiMessages(juce::MidiBuffer const& midi)
{
    bool any = false;
    for (auto const event : midi)
    {
        // The raw bytes: a juce::MidiMessage of a long system-exclusive event would
        // allocate on this thread.
        if (event.numBytes < 3)
            continue;
        // The low four bits hold the channel, so 0x93 is treated as 0x90 and notes of all channels
        // are merged. The masks on the data bytes keep the array index within 0 to 127.
        int const status = event.data[0] & 0xF0;
        int const n = event.data[1] & 0x7F;
        int const velocity = event.data[2] & 0x7F;
        if (status == 0x90 && velocity > 0)
        {
            m_lastVelocity[(size_t) n].store(velocity, std::memory_order_relaxed);
            // The first note after all others were released begins a new group, and the marks of
            // the last group are wiped before it is counted.
            if (m_heldCount.load(std::memory_order_relaxed) == 0)
            {
                for (auto& h : m_held)
                    h.store(0, std::memory_order_relaxed);
                m_newGroup.store(true, std::memory_order_relaxed);
            }
            // A repeated note-on for a held note is not counted twice, which keeps m_heldCount in
            // step with the notes down.
            if (m_held[(size_t) n].load(std::memory_order_relaxed) == 0)
            {
                m_held[(size_t) n].store(1, std::memory_order_relaxed);
                m_heldCount.fetch_add(1, std::memory_order_relaxed);
            }
            any = true;
        }
        else if (status == 0x80 || status == 0x90)
        {
            // A note-on with velocity 0 also ends here, since MIDI defines it as a note-off.
            m_lastVelocity[(size_t) n].store(0, std::memory_order_relaxed);
            // Only a note marked as held lowers the count, so a stray note-off cannot push it
            // below zero.
            if (m_held[(size_t) n].load(std::memory_order_relaxed) == 1)
            {
                // The -1 keeps a short note visible to the timer: one pressed and released between
                // two ticks can still be selected.
                m_held[(size_t) n].store(-1, std::memory_order_relaxed);
                m_heldCount.fetch_sub(1, std::memory_order_relaxed);
            }
            any = true;
        }
    }
    // The release store pairs with the exchange in timerCallback, so a tick that sees the flag
    // also sees the relaxed writes made before it.
    if (any)
        m_changed.store(true, std::memory_order_release);
}

// At a height of 127, velocity 100 gives a mark at y = 27, one pixel high, and the area returned
// spans y from 26 to 29.
juce::Rectangle<int> SamplesMapComponent::markArea(int n, int v) const
{
    if (v <= 0)
        return {};
    // As paint() draws it, with a pixel more each way for the edges' blending.
    float const W = (float) getWidth(), H = (float) getHeight();
    float const s = (noteX(12) - noteX(0)) / 12.0f;
    float const x = noteX(n);
    float const width = n == 127 ? W - std::min(W, 3.0f) - x : s;
    return juce::Rectangle<float>(x, H - (float) v * H / 127.0f, width, 1.0f).getSmallestIntegerContainer().expanded(1);
}

void SamplesMapComponent::timerCallback()
{
    m_frames.ticked(*this);
    // Cleared on each tick, even a quiet one, so the lists describe the last tick and not the last
    // change.
    m_gridRepaint.clear();
    m_keysRepaint.clear();
    // The flag is taken down before the velocities are read. A message arriving during the loop
    // raises it again and is handled by the next tick.
    if (m_changed.exchange(false, std::memory_order_acq_rel))
    {
        for (int n = 0; n < 128; ++n)
        {
            int const v = m_lastVelocity[(size_t) n].load(std::memory_order_relaxed);
            int const was = std::exchange(m_drawnVelocity[(size_t) n], v);
            if (v == was)
                continue;
            // The old mark's area is repainted to erase it, the new one's to draw it.
            m_gridRepaint.add(markArea(n, was));
            m_gridRepaint.add(markArea(n, v));
            // A key only looks different when it starts or stops sounding: going from 80 to 100
            // moves the grid mark but leaves the key alone.
            if ((v > 0) != (was > 0))
                m_keysRepaint.add(m_pKeyboard->getRectangleForKey(n).getSmallestIntegerContainer());
        }
        for (auto const& area : m_gridRepaint)
            repaint(area);
        for (auto const& area : m_keysRepaint)
            m_pKeyboard->repaint(area);
        // Notes are visited upwards, so the lowest note of a new group becomes the current one.
        // m_newGroup is read afresh for each note because selectNoteNumber clears it. Skipping
        // notes already selected stops a held chord from being toggled off again by a later
        // change.
        if (isPercussion() && noteSelectionFromMidi())
            for (int n = 0; n < 128; ++n)
                if (m_held[(size_t) n].load(std::memory_order_relaxed) != 0
                    && (!m_selectedNotes.test((size_t) n) || m_newGroup.load(std::memory_order_relaxed)))
                    selectNoteNumber(n);
    }
    // Runs on every tick, whether or not a note changed.
    if (onTick)
        onTick();
}
} // namespace ombrix::ui
