/*
 * Builds a real processor, instrument and editor window for each test and drives the sampling view
 * through mouse events, key presses, MIDI blocks and slider values, then checks the model, the
 * rendered sound and the drawn pixels. A typical test makes a map over a generated sine, which
 * also adds it to the layer, shows it by rebuilding the view, and then selects sounds, in that
 * order. The view passes a selection on to the waveform, the region strip and the chain knobs, so
 * one selection can be checked in several panels. Many tests read members of the panels directly,
 * and expected pixel positions rest on the fixed size given in the fixture.
 */
#include "EditorKit.h"

#include "ombrix/Settings.h"
#include "ombrix/SoundRenderer.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/ui/SamplingChainControls.h"
#include "ombrix/ui/SamplingComponent.h"
#include "ombrix/ui/SamplingRegionControls.h"
#include "ombrix/ui/SamplingWaveform.h"

#include "support/MessageLoop.h"
#include "support/audio/AllocationHook.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace sampling_view_test
{
using ombrix::Sound;
using ombrix::Sounds;
using ombrix::ui::SamplingComponent;
using testing_support::mouseAt;
using Field = SamplingComponent::RegionControls::Field;

// Holds copies of an entry's fields, with the callback among them, so a test can look at an entry
// and run its action after the menu itself is gone.
struct MenuItem
{
    juce::String text;
    bool enabled, ticked;
    std::function<void()> action;
};

// Separators are dropped, so an index into the result counts real entries: with groups "Soft" and
// "Hard", index 2 is "All" whether or not a line is drawn before it.
std::vector<MenuItem> itemsOf(juce::PopupMenu const& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            items.push_back({ it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked, it.getItem().action });
    return items;
}

// Filled by position in the order of the fields: { 30, 40, 0, 63, 60, 1 } is keys 30 to 40,
// velocities 0 to 63, root key 60, group 1. The key range has no default and must be given.
struct Spec
{
    int lowKey, highKey, lowVelocity = 0, highVelocity = 127, rootKey = 60, group = 0;
};

/*  The editor window in view mode 2 with its sampling view 1000 x 600 and a plain
    layer; maps are made of regions over generated sines. */
class SamplingView : public ombrix_testing::EditorFixture
{
protected:
    // The instrument is in the processor before the editor opens. The view's own bounds come last,
    // so that the 1000 x 600 which the pixel expectations count on is what remains after the
    // editor has been sized and switched to the mode.
    SamplingView()
    {
        // The same rate as the default sine, so a sound played at its root key advances one file
        // frame per output frame; the sample start test counts on this.
        processor->prepareToPlay(48000.0, 512);
        instrument = makeInstrument({}, 1, 8);
        // A plain pointer into the instrument, which owns its layers. A test that replaces the
        // instrument must set this again before it makes a map.
        layer = instrument->layers.front().get();
        processor->setInstrument(instrument);
        openEditor();
        editor->setBounds(0, 0, 1000, 700);
        editor->setViewMode(2);
        view().setBounds(0, 0, 1000, 600);
    }

    ~SamplingView() override
    {
        // Both values are global to the process, so they are put back here; otherwise a setting or
        // a held modifier would carry over into the next test, even when this one stopped early at
        // a failed ASSERT.
        ombrix::Settings::gSettingsOptions[ombrix::Settings::ui_midi_input_note_selection].value = 0;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    // These accessors go through the editor, so they give the very panels the window uses and must
    // not be called once a test has destroyed the editor.
    SamplingComponent& view() { return editor->m_samplingView; }
    ombrix::ui::SamplesMapComponent& grid() { return view().m_samplesMapEditor; }
    SamplingComponent::RegionControls& regions() { return *view().m_pRegionControls; }
    SamplingComponent::ChainControls& chains() { return *view().m_pChainControls; }

    // Writes the file on first use and afterwards returns the one already in the folder. The name
    // is made of frames, channels and rate, so calls equal in these three share one file.
    juce::File sine(int frames = 96000, double frequency = 440.0, int channels = 1, double rate = 48000.0)
    {
        auto const name =
            "sine-" + juce::String(frames) + "-" + juce::String(channels) + "-" + juce::String(rate) + ".wav";
        auto const file = m_home.folder().getChildFile(name);
        if (!file.existsAsFile())
        {
            auto const wave = testing_support::sineWave(frequency, rate, frames);
            // Every channel gets the same wave, so a stereo file differs from a mono one in
            // layout, not in content.
            testing_support::writeFloatWav(file, rate, std::vector<std::vector<float>>((size_t) channels, wave));
        }
        return file;
    }

    /** A map of the given regions over file, added to the layer. */
    std::shared_ptr<Sounds::Map> mapOf(std::vector<Spec> const& specs, juce::File const& file = {})
    {
        auto map = std::make_shared<Sounds::Map>();
        // A default-constructed file stands for "no file given" and selects the 96000 frame mono
        // sine.
        auto const audio = file == juce::File() ? sine() : file;
        for (auto const& s : specs)
        {
            auto sound = makeSound(*instrument, audio, s.rootKey);
            auto& r = *sound->region();
            r.lowKey = s.lowKey;
            r.highKey = s.highKey;
            r.lowVelocity = s.lowVelocity;
            r.highVelocity = s.highVelocity;
            r.group = s.group;
            sound->createKeysMap();
            map->sounds.push_back(sound);
        }
        // The layer's list is changed inside the instrument's callback and not directly, because
        // the processor already holds this instrument. Maps are added, not replaced: a second call
        // leaves the first map in the layer, still able to sound.
        instrument->safeCallbackOnLayerSounds(layer, [&](ombrix::Synth* l, juce::Thread*) {
            l->sounds.add(map);
            return true;
        });
        return map;
    }

    // Describes the layer as the selected entity together with its first chain, so the layer must
    // have at least one. A null map is accepted and leaves the grid with nothing to edit.
    void show(std::shared_ptr<Sounds::Map> const& map)
    {
        ombrix::Hierarchy h;
        h.instrument = instrument;
        h.layer = layer;
        h.entity = layer;
        h.chain = layer->chains.front().get();
        view().rebuild(h, map);
    }

    // Searches the rectangles as last computed, so the sound must belong to the map and group on
    // display. If it is not found the test is marked as failed but goes on with the origin.
    juce::Point<float> centreOf(std::shared_ptr<Sound> const& sound)
    {
        for (auto const& r : grid().m_regions)
            if (r.sound.lock() == sound)
                return r.rect.getCentre();
        ADD_FAILURE() << "no region";
        return {};
    }

    // The release passes the same point as the position of the press, and no drag comes between,
    // so this is a plain click and not a lasso.
    void click(juce::Point<float> p)
    {
        grid().mouseDown(mouseAt(grid(), p));
        grid().mouseUp(mouseAt(grid(), p, juce::ModifierKeys(), p));
    }

    // Sets the selection without the mouse. The grid keeps weak pointers; the rectangles are
    // computed again first, and then the view is told, which makes the waveform and controls
    // follow. An empty list clears the selection.
    void select(std::vector<std::shared_ptr<Sound>> const& sounds)
    {
        grid().m_selectedSounds.assign(sounds.begin(), sounds.end());
        grid().computeRegionRects();
        view().selectionChanged();
    }

    // Returns whether the grid consumed the key, which some tests check as well as its effect.
    bool key(int code, juce::ModifierKeys mods = {}) { return grid().keyPressed(juce::KeyPress(code, mods, 0)); }

    std::shared_ptr<ombrix::Instrument> instrument;
    ombrix::Synth* layer = nullptr;
};

TEST_F(SamplingView, LayoutOfTheFourPanels)
{
    show(mapOf({ { 36, 47 }, { 48, 59 }, { 60, 64 }, { 65, 71 }, { 72, 83 }, { 84, 127 } }));
    // Margins and gaps are 7 pixels: the waveform ends at 7 + 769 = 776, the chain controls start
    // at 783 and end at 993. Downwards, 7 + 130 + 7 = 144 for the strip, 144 + 32 + 7 = 183 for
    // the grid, which ends at 593, 7 above the bottom.
    EXPECT_EQ(view().m_pWaveform->getBounds(), juce::Rectangle<int>(7, 7, 769, 130));
    EXPECT_EQ(chains().getBounds(), juce::Rectangle<int>(783, 7, 210, 169));
    EXPECT_EQ(regions().getBounds(), juce::Rectangle<int>(7, 144, 790, 32));
    EXPECT_EQ(grid().getBounds(), juce::Rectangle<int>(7, 183, 986, 410));

    // Too narrow for both upper panels: 200 - 7 - 210 would put the chain controls at -17. The
    // waveform's width stops at 0 instead of going negative, and the controls follow it at 7 + 0 +
    // 7 = 14.
    view().setBounds(0, 0, 200, 400);
    EXPECT_EQ(view().m_pWaveform->getWidth(), 0);
    EXPECT_EQ(chains().getX(), 14);
}

TEST_F(SamplingView, RegionRectanglesFollowTheKeyboard)
{
    // The second region takes the upper half of the velocities, the third the lower half and group
    // 1. With no group chosen yet, all three get a rectangle.
    auto map = mapOf({ { 60, 64 }, { 100, 127, 64, 127 }, { 30, 40, 0, 63, 60, 1 } });
    show(map);
    auto& g = grid();
    ASSERT_EQ(g.m_regions.size(), 3u);
    float const W = (float) g.getWidth(), H = (float) g.getHeight();
    auto const& a = g.m_regions[0].rect;
    EXPECT_FLOAT_EQ(a.getX(), g.noteX(60));
    // A region reaches to the start of the note after its high key, so keys 60 to 64 end where 65
    // begins.
    EXPECT_FLOAT_EQ(a.getRight(), g.noteX(65));
    EXPECT_FLOAT_EQ(a.getY(), 0.0f);
    EXPECT_FLOAT_EQ(a.getHeight(), H);
    // The top key has no following note to end at, so a region up to 127 stops 3 pixels short of
    // the grid's edge.
    EXPECT_FLOAT_EQ(g.m_regions[1].rect.getRight(), W - 3.0f);
    // Both ends of a velocity range count: 64 to 127 is 64 of 128 steps, half the height.
    EXPECT_FLOAT_EQ(g.m_regions[1].rect.getHeight(), 64.0f * H / 128.0f);
    // Octaves start at the keyboard's C keys, the notes in between evenly spaced.
    auto& keys = *g.m_pKeyboard;
    EXPECT_FLOAT_EQ(g.noteX(48), keys.getKeyStartPosition(48));
    // Six of twelve even steps lie between 60 and 66, so the distance is exactly half an octave,
    // although the keys drawn on the keyboard are not evenly spaced.
    EXPECT_NEAR(g.noteX(66) - g.noteX(60), (keys.getKeyStartPosition(72) - keys.getKeyStartPosition(60)) / 2.0f, 1e-3);

    // Writing the group alone changes no rectangles; they follow when they are next computed.
    map->currentGroup = 1;
    g.computeRegionRects();
    ASSERT_EQ(g.m_regions.size(), 1u);
    EXPECT_EQ(g.m_regions[0].sound.lock(), map->sounds[2]);
}

TEST_F(SamplingView, ClicksAndLassoSelect)
{
    auto map = mapOf({ { 60, 64 }, { 70, 80, 64, 127 } });
    show(map);
    auto& g = grid();
    click(centreOf(map->sounds[1]));
    ASSERT_EQ(g.m_selectedSounds.size(), 1u);
    EXPECT_EQ(g.m_selectedSounds[0].lock(), map->sounds[1]);
    EXPECT_TRUE(g.m_regions[1].selected);
    EXPECT_EQ(view().currentSound(), map->sounds[1]);

    // Empty space clears; the release asks the audition to stop.
    auto* renderer = instrument->soundRenderer();
    // Cleared first, so that a true value afterwards can come from the click alone.
    renderer->stopRequested.store(false);
    // The region over keys 70 to 80 covers velocities 64 to 127, the upper half, so a point at key
    // 75 close to the bottom hits nothing.
    juce::Point<float> const empty { g.noteX(75), (float) g.getHeight() - 10.0f };
    click(empty);
    EXPECT_TRUE(g.m_selectedSounds.empty());
    EXPECT_TRUE(renderer->stopRequested.load());

    // A lasso over nothing falls back to the region under the release.
    auto const target = centreOf(map->sounds[0]);
    g.mouseDown(mouseAt(g, empty));
    // The drag ends 5 pixels on, still in empty space, while the release is given the middle of
    // the first region.
    g.mouseDrag(mouseAt(g, empty + juce::Point<float>(5.0f, 0.0f), {}, empty, true));
    g.mouseUp(mouseAt(g, target, juce::ModifierKeys(), empty, true));
    ASSERT_EQ(g.m_selectedSounds.size(), 1u);
    EXPECT_EQ(g.m_selectedSounds[0].lock(), map->sounds[0]);

    // A lasso over both selects both, in map order.
    g.mouseDown(mouseAt(g, { 1.0f, 1.0f }));
    g.mouseDrag(mouseAt(g, { (float) g.getWidth() - 1.0f, (float) g.getHeight() - 1.0f }, {}, { 1.0f, 1.0f }, true));
    g.mouseUp(mouseAt(g, { (float) g.getWidth() - 1.0f, (float) g.getHeight() - 1.0f }, juce::ModifierKeys(),
                      { 1.0f, 1.0f }, true));
    EXPECT_EQ(g.m_selectedSounds.size(), 2u);
}

TEST_F(SamplingView, ArrowKeysMoveAndDeleteRemoves)
{
    auto map = mapOf({ { 60, 61 }, { 62, 63 }, { 70, 72, 0, 127 } });
    show(map);
    auto const& r = [&](int i) -> ombrix::Region const& { return *map->sounds[(size_t) i]->region(); };
    select({ map->sounds[0], map->sounds[1] });
    // Both regions move by one key. The first goes to 61 to 62, where the second still has key 62,
    // and is not refused because the second is selected too and moves with it.
    EXPECT_TRUE(key(juce::KeyPress::rightKey));
    EXPECT_EQ(r(0).lowKey, 61);
    EXPECT_EQ(r(1).lowKey, 63);

    // Into an unselected neighbour: refused, allowed with Command.
    select({ map->sounds[1] });
    // From 63 to 64, five presses lead to 68 to 69. The sixth would give 69 to 70 and meet the
    // unselected region at 70 to 72, so it is refused already inside the loop.
    for (int i = 0; i < 6; ++i)
        key(juce::KeyPress::rightKey);
    EXPECT_EQ(r(1).lowKey, 68);
    key(juce::KeyPress::rightKey);
    EXPECT_EQ(r(1).lowKey, 68);
    key(juce::KeyPress::rightKey, juce::ModifierKeys(juce::ModifierKeys::commandModifier));
    EXPECT_EQ(r(1).lowKey, 69);

    // Up at velocity 127 does nothing.
    select({ map->sounds[2] });
    // The whole range would have to shift, and its top is at the limit, so neither end moves: the
    // region is not squeezed against the edge.
    key(juce::KeyPress::upKey);
    EXPECT_EQ(r(2).highVelocity, 127);
    EXPECT_EQ(r(2).lowVelocity, 0);

    // Shift+Backspace nothing; Backspace removes, and the key then sounds no more.
    EXPECT_GT(rmsOf(71), 0.05);
    EXPECT_FALSE(key(juce::KeyPress::backspaceKey, juce::ModifierKeys(juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(map->sounds.size(), 3u);
    EXPECT_TRUE(key(juce::KeyPress::backspaceKey));
    EXPECT_EQ(map->sounds.size(), 2u);
    EXPECT_TRUE(grid().m_selectedSounds.empty());
    EXPECT_EQ(grid().m_regions.size(), 2u);
    EXPECT_LT(rmsOf(71), 1e-6);

    // Without a map the keys are not consumed.
    show(nullptr);
    EXPECT_FALSE(key(juce::KeyPress::rightKey));
}

// Keeps each reported note in order, so a test can tell a missing notification from a doubled one.
struct NoteRecorder : SamplingComponent::Listener
{
    std::vector<int> notes;
    void onSelectedNoteNumberChanged(int note) override { notes.push_back(note); }
};

TEST_F(SamplingView, PercussionNotesFromTheKeyboardAndFromMidi)
{
    // Starts with no layers and adds a percussion one, whose chains are indexed by note below. The
    // layer pointer is updated before the map is made, since the map goes into whatever layer it
    // names.
    instrument = makeInstrument({}, 0);
    instrument->layers.push_back(std::make_unique<ombrix::Synth>(true, 4));
    instrument->kindFlags = ombrix::Instrument::percussion;
    processor->setInstrument(instrument);
    layer = instrument->layers.back().get();
    show(mapOf({ { 36, 40 } }));
    auto& g = grid();
    ASSERT_NE(g.m_chainsSelection, nullptr);
    NoteRecorder first, second;
    view().addListener(&first);
    view().addListener(&second);
    // Adding a listener twice has no further effect: after one press the first recorder holds 36
    // once, not twice.
    view().addListener(&first);

    // The keyboard state's callbacks carry no modifiers, so the grid can learn of them from JUCE's
    // global value; it is set around the press and cleared again.
    auto press = [&](int note, int mods) {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(mods);
        g.m_keyboardState.noteOn(1, note, 1.0f);
        g.m_keyboardState.noteOff(1, note, 0.0f);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    };
    press(36, 0);
    EXPECT_EQ(g.m_currentNote, 36);
    EXPECT_EQ(g.m_selectedNotes.count(), 1u);
    EXPECT_TRUE(g.m_selectedNotes.test(36));
    // On a percussion layer each note has its own chain. The chain of the current note becomes the
    // master of the chain selection.
    EXPECT_EQ(g.m_chainsSelection->master, layer->chains[36].get());
    EXPECT_EQ(first.notes, std::vector<int> { 36 });
    EXPECT_EQ(second.notes, std::vector<int> { 36 });
    EXPECT_EQ(view().selectedNoteNumber(), 36);

    // Command adds a note without making it current: 36 stays the master and the chain of 38 joins
    // as its slave.
    press(38, juce::ModifierKeys::commandModifier);
    EXPECT_EQ(g.m_selectedNotes.count(), 2u);
    EXPECT_TRUE(g.m_selectedNotes.test(38));
    EXPECT_EQ(g.m_currentNote, 36);
    EXPECT_EQ(g.m_chainsSelection->slaves, std::vector<ombrix::Chain*> { layer->chains[38].get() });

    // Shift selects the whole run from the current note 36 to 40, both ends included, so 37 and 39
    // come in without having been pressed.
    press(40, juce::ModifierKeys::shiftModifier);
    for (int n = 36; n <= 40; ++n)
        EXPECT_TRUE(g.m_selectedNotes.test((size_t) n)) << n;
    EXPECT_EQ(g.m_selectedNotes.count(), 5u);
    // After a range the listeners are told -1 in place of a single note number.
    EXPECT_EQ(first.notes.back(), -1);

    // A played key reaches the next block; the layer plays it.
    view().removeListener(&first);
    view().removeListener(&second);
    block();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    g.m_keyboardState.noteOn(1, 37, 1.0f);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    auto const played = block();
    EXPECT_GT(played.getMagnitude(0, 0, played.getNumSamples()), 0.1f);
    g.m_keyboardState.noteOff(1, 37, 0.0f);

    // From MIDI with the setting on: a chord is selected at the next tick, the next
    // chord after the release replaces it.
    ombrix::Settings::gSettingsOptions[ombrix::Settings::ui_midi_input_note_selection].value = 1;
    // Lets earlier notes pass through the blocks and be read by a tick, so that the chord below
    // starts from a settled state.
    for (int i = 0; i < 4; ++i)
        block();
    g.tick();
    block({ { 0, juce::MidiMessage::noteOn(1, 42, (juce::uint8) 90) },
            { 0, juce::MidiMessage::noteOn(1, 45, (juce::uint8) 90) },
            { 0, juce::MidiMessage::noteOn(1, 49, (juce::uint8) 90) } });
    // The velocity is stored while the block is processed, before any tick; the selection waits
    // for the tick, which reads what the blocks have left.
    EXPECT_EQ(g.m_lastVelocity[45].load(), 90);
    g.tick();
    EXPECT_EQ(g.m_selectedNotes.count(), 3u);
    for (int n : { 42, 45, 49 })
        EXPECT_TRUE(g.m_selectedNotes.test((size_t) n)) << n;
    // All keys of the first chord must be up before the next one starts, since that is what makes
    // it replace the old selection.
    block({ { 0, juce::MidiMessage::noteOff(1, 42) },
            { 0, juce::MidiMessage::noteOff(1, 45) },
            { 0, juce::MidiMessage::noteOff(1, 49) } });
    g.tick();
    block({ { 0, juce::MidiMessage::noteOn(1, 50, (juce::uint8) 90) },
            { 0, juce::MidiMessage::noteOn(1, 52, (juce::uint8) 90) } });
    g.tick();
    EXPECT_EQ(g.m_selectedNotes.count(), 2u);
    EXPECT_TRUE(g.m_selectedNotes.test(50));
    EXPECT_TRUE(g.m_selectedNotes.test(52));
    EXPECT_EQ(g.m_currentNote, 50);
}

// A tick repaints only what the notes changed since the last: a velocity mark where it
// was and where it is now, and a key where it went down or up; a tick with no change
// repaints nothing. What it repaints shows the notes as the MIDI left them.
TEST_F(SamplingView, ATickRepaintsOnlyTheMarksAndKeysThatChanged)
{
    show(mapOf({ { 36, 40 } }));
    auto& g = grid();
    // Takes up whatever showing the map left to repaint, so the lists read below belong to the
    // calls of play alone.
    g.tick();
    // Hands the messages to the grid's MIDI callback directly and ticks once, so after each call
    // the repaint lists describe exactly this batch. An empty batch is a tick without news.
    auto play = [&](std::initializer_list<juce::MidiMessage> messages) {
        juce::MidiBuffer midi;
        for (auto const& m : messages)
            midi.addEvent(m, 0);
        g.onIncomingMidiMessages(midi);
        g.tick();
    };
    auto key = [&](int n) { return g.m_pKeyboard->getRectangleForKey(n).getSmallestIntegerContainer(); };
    // The mark is one pixel high, as wide as a twelfth of an octave, and higher for a louder note.
    // With a height of 410, velocity 90 gives 410 - 290.55 = 119.45, so rounding outwards covers
    // rows 119 and 120.
    auto mark = [&](int n, int v) {
        float const x = g.noteX(n), H = (float) g.getHeight();
        return juce::Rectangle<float>(x, H - (float) v * H / 127.0f, (g.noteX(12) - g.noteX(0)) / 12.0f, 1.0f)
            .getSmallestIntegerContainer();
    };
    // Subtracts the list from the rectangle and looks for a remainder, so it also holds when
    // several rectangles cover the area together.
    auto covers = [](juce::RectangleList<int> const& list, juce::Rectangle<int> r) {
        juce::RectangleList<int> rest(r);
        rest.subtract(list);
        return rest.isEmpty();
    };

    // The keyboard does not look for changed keys on a timer of its own (JUCE's base polls
    // twenty times a second; its timer is a private base, named by the cast).
    EXPECT_FALSE(((juce::Timer&) static_cast<juce::MidiKeyboardComponent&>(*g.m_pKeyboard)).isTimerRunning());

    play({ juce::MidiMessage::noteOn(1, 45, (juce::uint8) 90) });
    EXPECT_TRUE(covers(g.lastGridRepaint(), mark(45, 90)));
    // The check above sets the least that must be repainted, this one the most: the mark with a
    // single pixel around it.
    EXPECT_TRUE(mark(45, 90).expanded(1).contains(g.lastGridRepaint().getBounds()))
        << g.lastGridRepaint().getBounds().toString();
    EXPECT_EQ(g.lastKeysRepaint().getBounds(), key(45));

    play({});
    EXPECT_TRUE(g.lastGridRepaint().isEmpty()) << "no note changed";
    EXPECT_TRUE(g.lastKeysRepaint().isEmpty());

    // A new velocity for the held key: its mark moves, the key stays down.
    play({ juce::MidiMessage::noteOn(1, 45, (juce::uint8) 30) });
    EXPECT_TRUE(covers(g.lastGridRepaint(), mark(45, 90)));
    EXPECT_TRUE(covers(g.lastGridRepaint(), mark(45, 30)));
    // The old and the new mark stay two separate rectangles; one joined box would repaint all the
    // rows between the two velocities.
    EXPECT_EQ(g.lastGridRepaint().getNumRectangles(), 2);
    EXPECT_TRUE(g.lastKeysRepaint().isEmpty());

    // Two notes at once, one off: their marks and keys alone.
    play({ juce::MidiMessage::noteOff(1, 45), juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) });
    juce::RectangleList<int> keys;
    keys.add(key(45));
    keys.add(key(60));
    EXPECT_EQ(g.lastKeysRepaint().getBounds(), keys.getBounds());
    EXPECT_TRUE(covers(g.lastGridRepaint(), mark(45, 30)));
    EXPECT_TRUE(covers(g.lastGridRepaint(), mark(60, 100)));

    // The picture: the mark of 60 in red, none left of 45.
    auto const image = g.createComponentSnapshot(g.getLocalBounds(), true, 1.0f);
    auto const red = [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    EXPECT_GT(testing_support::countWhere(image, mark(60, 100), red), 0);
    EXPECT_EQ(testing_support::countWhere(image, mark(45, 30), red), 0);
    EXPECT_EQ(testing_support::countWhere(image, mark(45, 90), red), 0);
}

TEST_F(SamplingView, TheGridReadsEachBlocksMidiWithoutAllocating)
{
    show(mapOf({ { 36, 40 } }));
    juce::MidiBuffer midi;
    // JUCE keeps a message of this size on the heap, so a reader that built a MidiMessage for each
    // event would be caught by the allocation count.
    std::vector<juce::uint8> sysex(64, 0x11);
    midi.addEvent(juce::MidiMessage::createSysExMessage(sysex.data(), (int) sysex.size()), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 77), 1);
    midi.addEvent(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 0), 2); // a release
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 3);
    grid().m_changed.store(false);
    size_t allocations = 0, frees = 0;
    {
        // The counts are read inside this scope and checked after it, so allocations made by the
        // test macros do not enter them.
        testing_support::ScopedAllocationCheck check;
        grid().onIncomingMidiMessages(midi);
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(grid().m_lastVelocity[60].load(), 77);
    EXPECT_EQ(grid().m_held[60].load(), 1);
    // Note 62 was not held, so its release must not lower the count: one key down, and the result
    // is 1.
    EXPECT_EQ(grid().m_heldCount.load(), 1);
    EXPECT_TRUE(grid().m_changed.load());
}

TEST_F(SamplingView, AnotherInstrumentResetsTheNotesAndTheMidiListener)
{
    show(mapOf({ { 36, 40 } }));
    EXPECT_EQ(instrument->midiListener, &grid());
    view().setSelectedNoteNumber(64);
    // The same instrument with another map keeps the current note; the reset below depends on the
    // instrument changing.
    show(mapOf({ { 36, 40 } }));
    EXPECT_EQ(grid().m_currentNote, 64);

    auto other = makeInstrument({}, 1, 4);
    ombrix::Hierarchy h;
    h.instrument = other;
    h.layer = other->layers.front().get();
    // The grid must leave the old instrument as it joins the new one, because an instrument holds
    // its MIDI listener as a plain pointer.
    view().rebuild(h, nullptr);
    EXPECT_EQ(instrument->midiListener, nullptr);
    EXPECT_EQ(other->midiListener, &grid());
    EXPECT_EQ(grid().m_currentNote, 0);
    EXPECT_TRUE(grid().m_selectedNotes.test(0));
    EXPECT_EQ(grid().m_selectedNotes.count(), 1u);
    // An empty hierarchy has no instrument, so the grid is detached and listens to none.
    view().rebuild({}, nullptr);
    EXPECT_EQ(other->midiListener, nullptr);
}

TEST_F(SamplingView, WaveformOfTheCurrentSound)
{
    // 88200 frames at 44100 Hz are the 2.00 seconds expected in the info text.
    auto const stereo = sine(88200, 441.0, 2, 44100.0);
    auto map = mapOf({ { 36, 60 } }, stereo);
    show(map);
    auto& wave = *view().m_pWaveform;
    view().m_pWaveform->setBounds(7, 7, 769, 130);
    select({ map->sounds[0] });
    ASSERT_NE(wave.m_pReader, nullptr);
    EXPECT_TRUE(wave.infoText().contains("\n   Channels: 2\n"));
    EXPECT_TRUE(wave.infoText().contains("   Duration: 2.00 sec\n"));
    EXPECT_TRUE(wave.infoText().contains("Sample Rate: 44100 Hz"));
    // A border of 4 pixels leaves 769 - 8 = 761 by 130 - 8 = 122, and two channels get 61 rows
    // each, the second starting at 4 + 61 = 65.
    EXPECT_EQ(SamplingComponent::Waveform::band(0, 2, 761, 122), juce::Rectangle<int>(4, 4, 761, 61));
    EXPECT_EQ(SamplingComponent::Waveform::band(1, 2, 761, 122), juce::Rectangle<int>(4, 65, 761, 61));

    // Reselecting the same sound does not reload.
    auto* reader = wave.m_pReader;
    select({ map->sounds[0] });
    EXPECT_EQ(wave.m_pReader, reader);

    // The first quarter before the sample start is dimmed.
    map->sounds[0]->region()->start = 88200 / 4;
    // The thumbnail is filled in the background and reports through messages, so they are pumped
    // until it is complete; an earlier picture could lack part of the wave.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return wave.m_thumbnail.isFullyLoaded(); }, 2000));
    auto const image = testing_support::snapshotOf(wave, "ombrix/ui/sampling/waveform_quarter.png");
    auto const& palette = ombrix::ui::editorSkin();
    auto const bright = palette.sampling_waveform;
    // The dimmed colour is the waveform's own with each component divided by 1.75.
    auto const dim = juce::Colour((juce::uint8)(bright.getRed() / 1.75f), (juce::uint8)(bright.getGreen() / 1.75f),
                                  (juce::uint8)(bright.getBlue() / 1.75f));
    auto const near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) < 6 && std::abs(a.getGreen() - b.getGreen()) < 6
               && std::abs(a.getBlue() - b.getBlue()) < 6;
    };
    int const W = wave.getWidth() - 8;
    // The start at frame 22050 falls a quarter of the way along the 761 columns, at 4 + 190. Two
    // columns on each side of that border are left out, so rounding or smoothing there cannot
    // upset the counts.
    juce::Rectangle<int> const quarter(4, 4, W / 4 - 2, 122), rest(4 + W / 4 + 2, 4, W / 2, 122);
    EXPECT_GT(testing_support::countWhere(image, quarter, [&](juce::Colour c) { return near(c, dim); }), 100);
    EXPECT_EQ(testing_support::countWhere(image, quarter, [&](juce::Colour c) { return near(c, bright); }), 0);
    EXPECT_GT(testing_support::countWhere(image, rest, [&](juce::Colour c) { return near(c, bright); }), 100);

    // Nothing selected: cleared.
    select({});
    EXPECT_EQ(wave.m_pReader, nullptr);
}

TEST_F(SamplingView, TheAuditionRepaintsWhilePlayingAndOnceMore)
{
    auto map = mapOf({ { 36, 60 } });
    show(map);
    select({ map->sounds[0] });
    auto* renderer = instrument->soundRenderer();
    // The grid's timer would tick while messages are pumped: the ticks here are counted.
    grid().onTick = nullptr;
    // One tick while nothing plays comes before the count is taken, so anything still owed from
    // the selection is not counted as playback.
    view().auditionTick();
    int const idle = view().m_auditionRepaints;
    renderer->start(map->sounds[0]);
    // The start is a request that takes effect while audio is processed, so blocks and messages
    // run in turn until the voice reports a note.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] {
            block();
            auto v = renderer->auditionVoice.load();
            return v != nullptr && v->note >= 0;
        },
        2000));
    for (int i = 0; i < 3; ++i)
        view().auditionTick();
    EXPECT_EQ(view().m_auditionRepaints, idle + 3);
    renderer->stopRequested.store(true);
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] {
            block();
            auto v = renderer->auditionVoice.load();
            return v == nullptr || v->note < 0;
        },
        2000));
    view().auditionTick();
    view().auditionTick();
    // Three repaints while playing and one for the first tick after the stop make four; the second
    // tick after it adds none.
    EXPECT_EQ(view().m_auditionRepaints, idle + 4);
}

TEST_F(SamplingView, RegionEditsApplyToEverySelectedSound)
{
    auto map = mapOf({ { 60, 60, 0, 127, 60 }, { 64, 64, 0, 127, 64 }, { 40, 47 }, { 48, 55 } });
    show(map);
    auto& rc = regions();
    auto const& r = [&](int i) -> ombrix::Region const& { return *map->sounds[(size_t) i]->region(); };
    // Synchronous notification runs the slider's handler before the call returns, so the regions
    // can be checked on the next line.
    auto set = [&](Field f, double v) { rc.slider(f).setValue(v, juce::sendNotificationSync); };

    select({ map->sounds[0], map->sounds[1] });
    set(Field::RootKey, 62);
    // The slider shows the first selected sound, and its change is applied to the others as a
    // difference: 60 to 62 is +2, so 64 becomes 66.
    EXPECT_EQ(r(0).rootKey, 62);
    EXPECT_EQ(r(1).rootKey, 66);
    set(Field::RootKey, 125);
    // Here the difference is +63. The second root key would be 66 + 63 = 129 and is held at 127,
    // while the first takes the exact value.
    EXPECT_EQ(r(0).rootKey, 125);
    EXPECT_EQ(r(1).rootKey, 127);
    EXPECT_EQ(rc.slider(Field::RootKey).getTextFromValue(61), "C#3");
    EXPECT_TRUE(map->modified);

    // The neighbour below follows a lowered low key; a raised one leaves it.
    select({ map->sounds[3] });
    set(Field::LowKey, 46);
    // The region below reached up to 47 and is cut to 45, one key under the new low key 46. Its
    // own low key and the edited region's high key stay.
    EXPECT_EQ(r(3).lowKey, 46);
    EXPECT_EQ(r(3).highKey, 55);
    EXPECT_EQ(r(2).lowKey, 40);
    EXPECT_EQ(r(2).highKey, 45);
    set(Field::LowKey, 50);
    EXPECT_EQ(r(3).lowKey, 50);
    EXPECT_EQ(r(2).highKey, 45);
    set(Field::LowKey, 60); // above its high key: nothing
    EXPECT_EQ(r(3).lowKey, 50);

    // The frame ranges follow the sound's length.
    EXPECT_EQ(rc.slider(Field::SampleEnd).getMinimum(), 96000.0 - 4096.0);
    EXPECT_EQ(rc.slider(Field::SampleEnd).getMaximum(), 96000.0);
    EXPECT_EQ(rc.slider(Field::SampleStart).getMaximum(), 4096.0);
    auto longMap = mapOf({ { 10, 20 } }, sine(100000));
    show(longMap);
    select({ longMap->sounds[0] });
    EXPECT_EQ(rc.slider(Field::SampleEnd).getMinimum(), 95904.0);
    EXPECT_EQ(rc.slider(Field::SampleEnd).getMaximum(), 100000.0);

    // No selection: "-" and the loop box disabled.
    select({});
    EXPECT_EQ(rc.slider(Field::LoopStart).getTextFromValue(10), "-");
    EXPECT_FALSE(rc.m_loopMode.isEnabled());
    EXPECT_EQ(rc.m_loopMode.getSelectedId(), 0);
    EXPECT_EQ(rc.m_loopMode.getTextWhenNothingSelected(), "-");
}

TEST_F(SamplingView, LoopModeAndGroupFilter)
{
    auto map = mapOf({ { 10, 20 }, { 30, 40 }, { 50, 60 } });
    show(map);
    auto& rc = regions();
    select({ map->sounds[0], map->sounds[1], map->sounds[2] });
    EXPECT_FALSE(map->modified);
    ASSERT_TRUE(rc.m_loopMode.isEnabled());
    // Combo box ids begin at 1, as JUCE keeps 0 for "nothing selected", so id 2 stands for loop
    // mode 1. The id is set silently and the handler called by hand, which avoids waiting for a
    // message.
    rc.m_loopMode.setSelectedId(2, juce::dontSendNotification);
    rc.loopModeChanged();
    for (auto const& s : map->sounds)
        EXPECT_EQ(s->region()->loop.mode, 1);
    EXPECT_TRUE(map->modified);

    auto embedded = mapOf({ { 10, 20 } });
    embedded->embedded = true;
    show(embedded);
    select({ embedded->sounds[0] });
    rc.m_loopMode.setSelectedId(3, juce::dontSendNotification);
    rc.loopModeChanged();
    EXPECT_EQ(embedded->sounds[0]->region()->loop.mode, 2);
    // The edit reaches the region of an embedded map just the same, but the map is not marked as
    // modified.
    EXPECT_FALSE(embedded->modified);

    auto const none = itemsOf(rc.groupMenu());
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].text, "No Available Groups");
    EXPECT_FALSE(none[0].enabled);

    map->groupNames = { "Soft", "Hard" };
    map->sounds[1]->region()->group = 1;
    show(map);
    auto const groups = itemsOf(rc.groupMenu());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups[2].ticked); // "All"
    // An entry's position is its group number, so "Hard" is group 1. Its action also brings the
    // grid up to date, leaving the one sound moved into that group.
    groups[1].action();
    EXPECT_EQ(map->currentGroup, 1);
    EXPECT_EQ(grid().m_regions.size(), 1u);
}

TEST_F(SamplingView, ANewSampleStartIsWhereTheNextNoteStarts)
{
    auto map = mapOf({ { 60, 60, 0, 127, 60 } });
    show(map);
    select({ map->sounds[0] });
    // Returns the block after the one with the note-on, at the same distance from the start each
    // time, so two calls can be compared frame by frame. The release and three further blocks let
    // the note fade before the next call.
    auto first = [&] {
        block({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 127) } });
        auto const b = block();
        block({ { 0, juce::MidiMessage::noteOff(1, 60) } });
        for (int i = 0; i < 3; ++i)
            block();
        return b;
    };
    auto const before = first();
    regions().slider(Field::SampleStart).setValue(27, juce::sendNotificationSync);
    EXPECT_EQ(map->sounds[0]->region()->start, 27);
    auto const after = first();
    // A sine of 440 Hz at 48 kHz: 27 frames in, the wave is a little over a quarter on.
    double differs = 0.0;
    for (int i = 0; i < 256; ++i)
        differs += std::abs(before.getSample(0, i) - after.getSample(0, i));
    EXPECT_GT(differs, 1.0);
    // A period is 48000 / 440, about 109 frames, so a search through the first 100 cannot meet two
    // crests of the wave and pick the wrong one.
    auto peakOf = [](juce::AudioBuffer<float> const& b) {
        int at = 0;
        for (int i = 1; i < 100; ++i)
            if (b.getSample(0, i) > b.getSample(0, at))
                at = i;
        return at;
    };
    int const peakAt = peakOf(after), beforePeakAt = peakOf(before);
    // Starting 27 frames into the file brings each crest 27 frames earlier in the output; 2 frames
    // of tolerance allow for the flat top of the wave.
    EXPECT_NEAR(beforePeakAt - peakAt, 27, 2);
}

TEST_F(SamplingView, SoundChainsComeAndGoWithTheSelection)
{
    auto map = mapOf({ { 10, 20 }, { 30, 40 }, { 50, 60 }, { 70, 80 } });
    show(map);
    auto const sound = [&](int i) { return map->sounds[(size_t) i]; };
    select({ sound(0) });
    // Selecting a sound that has no chain gives it one, filled with an AMP, a pitch and an
    // envelope for the knobs to act on.
    ASSERT_NE(sound(0)->chain, nullptr);
    auto const e = SamplingComponent::ChainControls::entitiesOf(sound(0)->chain.get(), false);
    ASSERT_NE(e.amp, nullptr);
    ASSERT_NE(e.pitch, nullptr);
    ASSERT_NE(e.envelope, nullptr);
    auto& widgets = chains().m_widgets;
    ASSERT_EQ(widgets.size(), 9);
    // Three rows of three, four and two knobs: columns are 40 pixels apart and rows 52, each
    // widget being 48 x 48.
    int const xs[] = { 4, 44, 84, 4, 44, 84, 124, 4, 44 };
    int const ys[] = { 4, 4, 4, 56, 56, 56, 56, 108, 108 };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(widgets[i]->getBounds(), juce::Rectangle<int>(xs[i], ys[i], 48, 48)) << i;
    EXPECT_EQ(widgets[0]->caption().getButtonText(), "Vol");
    EXPECT_EQ(widgets[2]->caption().getButtonText(), "Pitch");

    // Untouched: the chain goes when the selection moves on.
    select({ sound(1) });
    EXPECT_EQ(sound(0)->chain, nullptr);

    // Only the pitch changed: the pitch stays, the AMP and envelope go.
    chains().m_widgets[2]->storeValue(25.0f);
    select({ sound(2) });
    ASSERT_NE(sound(1)->chain, nullptr);
    auto const kept = SamplingComponent::ChainControls::entitiesOf(sound(1)->chain.get(), false);
    EXPECT_EQ(kept.amp, nullptr);
    EXPECT_EQ(kept.envelope, nullptr);
    // The clean-up works entity by entity: what was changed stays and keeps its chain alive, here
    // with 25 cents on the second sound.
    ASSERT_NE(kept.pitch, nullptr);
    EXPECT_FLOAT_EQ(kept.pitch->floatValue(ombrix::Processor::Pitch::Cents), 25.0f);

    // "Vol" of the first of three reaches all three; each then renders quieter.
    std::vector<double> loud;
    // One note from each of the three regions to be edited, measured before the change. Key 55 is
    // left out because its sound is not selected below.
    for (int note : { 15, 35, 75 })
        loud.push_back(rmsOf(note));
    select({ sound(0), sound(1), sound(3) });
    chains().m_widgets[0]->storeValue(0.25f);
    for (int i : { 0, 1, 3 })
    {
        auto const x = SamplingComponent::ChainControls::entitiesOf(sound(i)->chain.get(), false);
        ASSERT_NE(x.amp, nullptr) << i;
        EXPECT_FLOAT_EQ(x.amp->floatValue(0), 0.25f) << i;
    }
    int k = 0;
    for (int note : { 15, 35, 75 })
        EXPECT_LT(rmsOf(note), loud[(size_t) k++] * 0.8) << note;
    // Moving on drops the untouched envelopes, but each changed AMP stays, in the sounds that
    // merely followed as well as in the first.
    select({ sound(2) });
    for (int i : { 0, 1, 3 })
    {
        ASSERT_NE(sound(i)->chain, nullptr) << i;
        auto const x = SamplingComponent::ChainControls::entitiesOf(sound(i)->chain.get(), false);
        EXPECT_NE(x.amp, nullptr) << i;
        EXPECT_EQ(x.envelope, nullptr) << i;
    }
}

TEST_F(SamplingView, ExistingAmplifiersStayAndSilentEnvelopesGo)
{
    auto map = mapOf({ { 10, 20 }, { 30, 40 } });
    show(map);
    auto& s = *map->sounds[0];
    // The sound has a chain with an AMP of its own before it is ever selected, so the panel must
    // take that one up and not add a second.
    instrument->createSoundChain(layer, &s);
    auto* amp = new ombrix::Processor::AMP();
    amp->floatParameter(0)->value = 0.5f;
    instrument->addProcessor(s.chain.get(), amp);
    select({ map->sounds[0] });
    auto e = SamplingComponent::ChainControls::entitiesOf(s.chain.get(), false);
    EXPECT_EQ(e.amp, amp);
    int amps = 0;
    for (int i = 0; i < s.chain->numProcessors(); ++i)
        amps += s.chain->processor(i)->getClass() == ombrix::Processor::AMPClass ? 1 : 0;
    EXPECT_EQ(amps, 1);
    ASSERT_NE(e.envelope, nullptr);
    e.envelope->setValueOf(ombrix::Modulator::AHDSR::Attack, 1.0f, juce::sendNotificationSync);
    // With intensity 0 the envelope has no effect, so it is removed although its attack was
    // edited.
    e.envelope->setValueOf(ombrix::Modulator::AHDSR::Intensity, 0.0f, juce::sendNotificationSync);
    select({ map->sounds[1] });
    ASSERT_NE(s.chain, nullptr);
    e = SamplingComponent::ChainControls::entitiesOf(s.chain.get(), false);
    EXPECT_EQ(e.amp, amp);
    EXPECT_EQ(e.envelope, nullptr);
    EXPECT_EQ(e.pitch, nullptr);
}

TEST_F(SamplingView, ChainControlsLeaveTheirEntitiesWhenDestroyed)
{
    auto map = mapOf({ { 10, 20 }, { 30, 40 } });
    show(map);
    select({ map->sounds[0], map->sounds[1] });
    // Fetched while both sounds are selected. The entities belong to the sounds' chains, not to
    // the panel, so the pointers can still be used after the editor has gone.
    auto* first = SamplingComponent::ChainControls::entitiesOf(map->sounds[0]->chain.get(), false).amp;
    auto* second = SamplingComponent::ChainControls::entitiesOf(map->sounds[1]->chain.get(), false).amp;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setValueOf(0, 0.5f, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(second->floatValue(0), 0.5f); // mirrored while the panel lives
    editor.reset();
    // Neither the panel nor its multi-selection hears of later edits (ASan checks).
    first->setValueOf(0, 0.25f, juce::sendNotificationSync);
    // Writes another parameter of the second AMP, so a leftover listener on either entity would be
    // called. Parameter 0 must still be 0.5 and not the 0.25 just given to the first.
    second->setValueOf(1, 0.5f, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(second->floatValue(0), 0.5f);
}

TEST_F(SamplingView, ThumbnailsOfEqualEntriesInTwoFilesDiffer)
{
    // The lengths differ, so two separate files are written.
    auto one = mapOf({ { 10, 20 } }, sine(48000, 440.0));
    auto two = mapOf({ { 10, 20 } }, sine(24000, 220.0));
    auto& wave = *view().m_pWaveform;
    show(one);
    select({ one->sounds[0] });
    auto const hashOne = wave.m_thumbnail.getHashCode();
    show(two);
    select({ two->sounds[0] });
    EXPECT_NE(wave.m_thumbnail.getHashCode(), hashOne);
    // The path as a whole counts, not just the file name, and below, two entries of one file must
    // differ as well. A shared hash would let one sound's cached thumbnail appear for another.
    EXPECT_NE(SamplingComponent::Waveform::thumbnailHash("/a/drums.omono", 3, 1000),
              SamplingComponent::Waveform::thumbnailHash("/b/drums.omono", 3, 1000));
    EXPECT_NE(SamplingComponent::Waveform::thumbnailHash("/a/drums.omono", 3, 1000),
              SamplingComponent::Waveform::thumbnailHash("/a/drums.omono", 4, 1000));
}

TEST_F(SamplingView, SnapshotOfTheView)
{
    auto map = mapOf({ { 36, 47 }, { 48, 59 }, { 60, 64 }, { 65, 71, 0, 90 }, { 72, 83 }, { 84, 127, 40, 127 } });
    map->sounds[2]->region()->loop.start = 30000;
    map->sounds[2]->region()->loop.end = 70000;
    map->sounds[2]->region()->start = 12000;
    show(map);
    view().setBounds(0, 0, 1000, 600);
    select({ map->sounds[2], map->sounds[3] });
    // Placed directly under the view with the grid's left edge and width, 7 and 986, so that keys
    // and regions line up.
    editor->m_pKeyboard->setBounds(view().getX() + 7, view().getBottom(), 986, 48);
    auto& wave = *view().m_pWaveform;
    ASSERT_TRUE(testing_support::pumpUntil([&] { return wave.m_thumbnail.isFullyLoaded(); }, 2000));
    auto const image = testing_support::snapshotOf(view(), "ombrix/ui/sampling/view.png");
    auto const keys = testing_support::snapshotOf(*editor->m_pKeyboard, "ombrix/ui/sampling/keyboard.png");
    auto const& palette = ombrix::ui::editorSkin();
    // Two selected regions in the selection colour, four in the region colour.
    auto const g = grid().getBounds();
    for (size_t i = 0; i < grid().m_regions.size(); ++i)
    {
        // Three pixels are taken off each side to keep clear of the outline, and the grid's
        // position is added because the picture has the view's coordinates.
        auto const r = grid().m_regions[i].rect.toNearestInt().reduced(3) + g.getPosition();
        auto const colour =
            grid().m_regions[i].selected ? palette.sampling_grid_selection : palette.sampling_grid_region;
        // The fill is laid over the window background at an opacity of 128 / 255, about one half,
        // so the expected colour is the mix of the two.
        auto const over = palette.window_background.interpolatedWith(colour, 0x80 / 255.0f);
        // A third of the area within 16 steps per component is enough, which leaves room for
        // whatever else is drawn over a region.
        EXPECT_GT(testing_support::countWhere(image, r,
                                              [&](juce::Colour c) {
                                                  return std::abs(c.getRed() - over.getRed()) < 16
                                                         && std::abs(c.getGreen() - over.getGreen()) < 16
                                                         && std::abs(c.getBlue() - over.getBlue()) < 16;
                                              }),
                  r.getWidth() * r.getHeight() / 3)
            << i;
    }
    // The chain knobs and the waveform carry ink.
    EXPECT_GT(testing_support::countWhere(
                  image, chains().getBounds(),
                  [&](juce::Colour c) { return testing_support::isInk(c, palette.sampling_controls_background); }),
              200);
    EXPECT_GT(testing_support::countWhere(
                  image, wave.getBounds(),
                  [&](juce::Colour c) { return testing_support::isInk(c, palette.sampling_waveform_background, 30); }),
              500);
    EXPECT_GT(keys.getWidth(), 0);
    int selected = 0;
    for (auto const& r : grid().m_regions)
        selected += r.selected ? 1 : 0;
    EXPECT_EQ(selected, 2);

    // At the editor's own width every control of the strip has its room.
    view().setBounds(0, 0, 1400, 600);
    // This picture is written for looking at; the checks below compare bounds and not pixels.
    testing_support::snapshotOf(view(), "ombrix/ui/sampling/view-1400.png");
    auto const& strip = regions();
    EXPECT_LE(strip.m_loopMode.getRight(), strip.m_groupFilter.getX());
    // From left to right the strip holds the sliders, the loop box and the group filter, and none
    // may reach into the next.
    for (auto const& spin : strip.m_sliders)
        EXPECT_LE(spin.getRight(), strip.m_loopMode.getX());
}
} // namespace sampling_view_test
} // namespace
