/*
 * Checks the arranger console's texts, layout, load figure, beat counter and drawn pixels over a
 * real arranger held offline. ConsoleRig builds a chord seeker and a console and, on request, a
 * performance view; the tests write the arranger's state directly, call the timer callbacks by
 * hand and read back what the cells show. The load figure depends on shared state: the performance
 * view's snapshot, the process-wide scaler and the audio device's rate and block size. Tests that
 * set the play state to 2 put it back to 1 before the rig is torn down.
 */
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"

#include "kormi/audio/LoadMeasurement.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "kormi/ui/ModalWindow.h"
#include "vantelo/ui/arranger/ArrangerNumpad.h"
#include "vantelo/ui/main/CommandTestKit.h"
#include "vantelo/ui/main/PerformanceComponent.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

namespace
{
namespace arranger_console_test
{
using Console = vantelo::ui::ArrangerComponent::Console;
using Counter = Console::Counter;
namespace Id = vantelo::Settings::Id;

/** The load figure's seconds per tick set for one test, the process-wide value restored after. */
struct ScalerOverride
{
    // The old value is read in the initialiser list, before the body stores the new one, so the
    // destructor has the right figure to put back.
    explicit ScalerOverride(double secondsPerTick) : m_saved(kormi::audio::LoadMeasurement::m_scaler.load())
    {
        kormi::audio::LoadMeasurement::m_scaler.store(secondsPerTick);
    }
    ~ScalerOverride() { kormi::audio::LoadMeasurement::m_scaler.store(m_saved); }
    double const m_saved;
};

/** The console alone over the real arranger offline, with a chord seeker in "Fingered". */
struct ConsoleRig : testing_support::ArrangerAtHome
{
    // The height of 500 gives the cells 225 px (45 %), the number the layout test counts with.
    // Mode 1 is what shownMode() and modeText(), as "(F)", are checked against.
    ConsoleRig() : ArrangerAtHome(4)
    {
        m_seeker = std::make_unique<vantelo::ChordSeeker>();
        m_seeker->setMode(1);
        m_console = std::make_unique<Console>();
        m_console->setSize(600, 500);
    }
    std::unique_ptr<vantelo::ui::PerformanceComponent> m_view;
    // Spelled out because the order matters: the console goes first, then the view, then the
    // seeker. Left to the members' own reverse order, the seeker would go before the view.
    ~ConsoleRig()
    {
        m_console.reset();
        m_view.reset();
        m_seeker.reset();
    }
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }
    /** The performance view as its last refresh left it: a snapshot holding the engine's ticks, or none. */
    void snapshot(std::optional<double> ticks)
    {
        // Made on the first call rather than in the constructor, so that a test can first ask for
        // the load while no performance view exists.
        if (m_view == nullptr)
            m_view = std::make_unique<vantelo::ui::PerformanceComponent>();
        m_view->m_snapshotValid = ticks.has_value();
        // The engine's figure is a whole number of ticks, so the wanted value is rounded: 13333.33
        // becomes 13333. Without ticks the value is 0 and the flag above marks the snapshot as not
        // valid.
        m_view->m_data.m_engine.m_value = static_cast<int64_t>(std::llround(ticks.value_or(0.0)));
    }
    void tick()
    {
        // Calls the callback directly, without waiting for a timer, and then advances m_calls by
        // hand so that code counting the calls sees time pass.
        m_console->timerCallback();
        ++m_console->m_calls;
    }
    /** A chord type of the table by its id ("1+5" is 1). */
    static vantelo::Scale const* typeWithId(int id)
    {
        // A linear search by id, since the table pairs names with scales. An id that is not there
        // gives nullptr, which the caller has to check.
        for (auto const& [name, scale] : *vantelo::Scale::m_pScales)
            if (scale->m_id == id)
                return scale;
        return nullptr;
    }

    std::unique_ptr<vantelo::ChordSeeker> m_seeker;
    std::unique_ptr<Console> m_console;
};

// An interval chord waits four ticks with the hold on; a triad takes the cell at once.
TEST(ArrangerConsoleTest, IntervalHold)
{
    ConsoleRig rig;
    auto const* fifth = ConsoleRig::typeWithId(1);
    // Stops here if the table has no such type: with a null scale the loop below would take "no
    // chord shown" for the interval.
    ASSERT_NE(fifth, nullptr);
    vantelo::Chord const interval(vantelo::Note(60), fifth);
    auto const triad = testing_support::chord("F");
    struct Case
    {
        bool hold;
        int ticksUntilShown;
    };
    // With the hold on, the first four ticks show no chord and the fifth shows the interval, hence
    // 5. With the hold off the first tick shows it.
    for (auto const c : { Case { true, 5 }, Case { false, 1 } })
    {
        vantelo::Settings::AutoReinstate hold(Id::chord_seek_tsh, c.hold ? 1 : 0);
        // Puts a plain triad in the cell first, so the second case does not start with the
        // interval still shown from the first one.
        rig.preset().setChord(testing_support::chord("C"));
        rig.tick();
        ASSERT_NE(rig.m_console->shownChord().m_pScale, nullptr);
        rig.preset().setChord(interval);
        int ticks = 0;
        // The limit of ten ticks ends the loop if the interval never shows; the count then differs
        // from the expected one and the test fails instead of hanging.
        while (rig.m_console->shownChord().m_pScale != fifth && ticks < 10)
        {
            rig.tick();
            ++ticks;
            // While the interval waits, the cell must be empty: the C from before may not stay on
            // as if it were still played.
            if (rig.m_console->shownChord().m_pScale != fifth)
            {
                EXPECT_EQ(rig.m_console->shownChord().m_pScale, nullptr) << "held as no chord";
            }
        }
        EXPECT_EQ(ticks, c.ticksUntilShown) << c.hold;
    }
    // A triad during the hold shows at once.
    vantelo::Settings::AutoReinstate hold(Id::chord_seek_tsh, 1);
    rig.preset().setChord(testing_support::chord("C"));
    rig.tick();
    rig.preset().setChord(interval);
    // Two ticks are fewer than the five the interval needs, so the triad below arrives in the
    // middle of the hold.
    rig.tick();
    rig.tick();
    rig.preset().setChord(triad);
    rig.tick();
    // Compares the chord type and the pitch class, so the octave in which the root is stored does
    // not matter here.
    EXPECT_EQ(rig.m_console->shownChord().m_pScale, triad.m_pScale);
    EXPECT_EQ(rig.m_console->shownChord().m_root.pitchClass(), triad.m_root.pitchClass());
}

// The root drawn without the transposition that goes to the outputs; the bass as it is.
TEST(ArrangerConsoleTest, DisplayedRootTakesTheTranspositionBack)
{
    ConsoleRig rig;
    auto chord = testing_support::chord("C/E");
    // Fixes the root's number, so the expected roots below can be written as plain numbers around
    // 60.
    chord.m_root.m_number = 60;
    struct Case
    {
        bool displayTransposed;
        bool toOutput;
        int transposition;
        int root;
    };
    // The root goes down by the transposition: 60 - 2 = 58, and 60 + 2 = 62 for -2. Whole octaves
    // are dropped, so 14 counts as 2 and gives 58 again, not 46. If the transposed chord is to be
    // displayed, or the transposition does not go to the outputs, the root stays at 60.
    for (auto const c : { Case { false, true, 2, 58 }, Case { false, true, -2, 62 }, Case { false, true, 14, 58 },
                          Case { true, true, 2, 60 }, Case { false, false, 2, 60 } })
    {
        vantelo::Settings::AutoReinstate shown(Id::display_transposed_chord, c.displayTransposed ? 1 : 0);
        vantelo::Settings::AutoReinstate output(Id::transposition_to_output, c.toOutput ? 1 : 0);
        // The transposition is passed as an argument, while the two switches are read from the
        // settings; they must therefore be set before this call.
        auto const drawn = Console::displayedChord(chord, c.transposition);
        EXPECT_EQ(drawn.m_root.m_number, c.root) << c.transposition;
        EXPECT_EQ(drawn.m_bass.m_number, chord.m_bass.m_number);
    }
    // A root that would leave 0..127 stays.
    vantelo::Settings::AutoReinstate output(Id::transposition_to_output, 1);
    vantelo::Settings::AutoReinstate shown(Id::display_transposed_chord, 0);
    // 1 - 5 would be -4, which is no note number, so the root is expected back unchanged rather
    // than clamped to 0.
    chord.m_root.m_number = 1;
    EXPECT_EQ(Console::displayedChord(chord, 5).m_root.m_number, 1);
}

TEST(ArrangerConsoleTest, ModeAbbreviationsAndValueTexts)
{
    juce::StringArray modes;
    // Runs one id past either end of the known range 0..8, so the "?" for an unknown mode is
    // covered on both sides.
    for (int id = -1; id <= 9; ++id)
        modes.add(Console::modeText(id));
    // The position in the list is the id plus one: id 1 stands third, as "(F)".
    EXPECT_EQ(modes, juce::StringArray(
                         { "?", "(S)", "(F)", "(F.I)", "(F.B)", "(M.F)", "(FK)", "(FK.NI", "(F.B.T)", "(S.P)", "?" }));
    struct Case
    {
        int numerator;
        int denominator;
        char const* text;
    };
    // A zero in either place gives "-". The fraction is written as it stands and not reduced: 12/8
    // does not become 3/2.
    for (auto const c : { Case { 0, 4, "-" }, Case { 3, 0, "-" }, Case { 3, 4, "3/4" }, Case { 12, 8, "12/8" } })
        EXPECT_EQ(Console::timeSignatureText(c.numerator, c.denominator), c.text);
}

// The chord font: the largest height tried that fits, with a floor of 10.
TEST(ArrangerConsoleTest, ChordFontSearch)
{
    struct Case
    {
        char const* name;
        int area;
        int fitsUpTo; // heights up to this pass
        int low; // the result lies in [low, fitsUpTo]
    };
    // "None fit" expects 10 although the measure refuses that height too. An area of 8 lies under
    // the floor, and there the area wins: the result must be exactly 8. For 37 any height from 33
    // is accepted, so the search may step over a few pixels.
    for (auto const c : { Case { "all fit", 120, 1000, 120 }, Case { "none fit", 120, 0, 10 },
                          Case { "up to 37", 120, 37, 33 }, Case { "a small area", 8, 1000, 8 } })
    {
        int tries = 0;
        // The measure answers 1 for a height that fits and -1 for one that does not; the search
        // learns nothing else about the font.
        auto const result = Console::chordFontHeight(c.area, [&](int s) {
            ++tries;
            return s <= c.fitsUpTo ? 1 : -1;
        });
        if (c.fitsUpTo == 0)
            EXPECT_EQ(result, 10) << c.name;
        else
        {
            EXPECT_GE(result, c.low) << c.name;
            EXPECT_LE(result, std::min(c.fitsUpTo, c.area)) << c.name;
        }
        // Bounds the cost of the search: walking down from 120 one pixel at a time would take 84
        // tries to reach 37.
        EXPECT_LE(tries, 12) << c.name;
    }
}

// The load bar's colour by the figure; no figure without a duration to measure against.
TEST(ArrangerConsoleTest, LoadFigure)
{
    struct Case
    {
        float load;
        juce::Colour colour;
    };
    // The limit of 0.7 still belongs to the normal colour, and 0.71 is the first value tried above
    // it. 0.9 is still high but not over; 1.25, more than a whole block's time, is over.
    for (auto const c :
         { Case { 0.5f, juce::Colour(Console::LOAD_COLOUR) }, Case { 0.7f, juce::Colour(Console::LOAD_COLOUR) },
           Case { 0.71f, kormi::ui::Constants::Color::CONSOLE_LOAD_HIGH },
           Case { 0.9f, kormi::ui::Constants::Color::CONSOLE_LOAD_HIGH },
           Case { 1.25f, kormi::ui::Constants::Color::CONSOLE_LOAD_OVER } })
        EXPECT_EQ(Console::loadColour(c.load), c.colour) << c.load;

    ConsoleRig rig;
    // With one tick worth a microsecond, the ticks of a wanted load follow by simple division. The
    // scaler is shared by the whole process, hence the scoped override.
    ScalerOverride const scaler(1e-6);
    // The time one block may take: 512 samples at 48000 Hz last about 10.67 ms, which is a load of
    // 1.0.
    auto const block = 512.0 / 48000.0;
    EXPECT_FALSE(Console::load().has_value()) << "no performance view";
    rig.snapshot(1.25 * block / 1e-6);
    ASSERT_TRUE(Console::load().has_value());
    // 1.25 x 10.67 ms is 13333.33 ticks, stored as 13333, so the figure comes back as about
    // 1.24997. The tolerance of 1e-4 covers that rounding.
    EXPECT_NEAR(*Console::load(), 1.25f, 1e-4f);
    rig.snapshot(std::nullopt);
    EXPECT_FALSE(Console::load().has_value()) << "no snapshot";
    // A valid snapshot again, so that an empty figure below can come only from the missing rate or
    // block size.
    rig.snapshot(1.25 * block / 1e-6);
    rig.m_rig->m_audio.releaseResources();
    // Whether the released device reports no rate or no block is asked, not assumed; if it still
    // reports both, these checks do not apply and are left out.
    if (rig.m_rig->m_audio.getSampleRate() <= 0.0 || rig.m_rig->m_audio.getBlockSize() <= 0)
    {
        EXPECT_FALSE(Console::load().has_value()) << "no rate or no block";
        // The view's own refresh finds no device and drops its snapshot.
        rig.m_view->timerCallback();
        EXPECT_FALSE(rig.m_view->m_snapshotValid);
    }
    // Gives the device its rate and block size back before the rig is torn down.
    rig.m_rig->m_audio.prepareToPlay(512, 48000.0);
}

// The value cells mirror the arranger on the tick; the cells are laid out over 45 %.
TEST(ArrangerConsoleTest, MirrorsAndLayout)
{
    ConsoleRig rig;
    // Written straight into the preset, with no report to the console: the tick alone has to fetch
    // the value.
    rig.preset().m_tempo = 96;
    rig.tick();
    EXPECT_EQ(rig.m_console->shownTempo(), 96);
    EXPECT_EQ(rig.m_console->shownMode(), 1);
    auto& c = *rig.m_console;
    auto const chord = c.cell(Console::CHORD).getBounds();
    EXPECT_EQ(chord.getTopLeft(), juce::Point<int>(2, 2));
    // 45 % of 500 is 225; a 2 px margin above and below leaves a height of 221, so the bottom lies
    // at 223.
    EXPECT_EQ(c.cell(Console::ENGINE).getBottom(), 225 - 4 + 2);
    EXPECT_EQ(c.cell(Console::TEMPO).getX(), chord.getRight());
    EXPECT_EQ(c.counter().getBottom(), c.cell(Console::ENGINE).getBottom());
    // The gap of 7 px puts the start at 232 and leaves 268 px. The panel takes 240 of them and is
    // centred, 14 px down, at y = 246.
    EXPECT_EQ(c.navigationPanel().getBounds(), juce::Rectangle<int>(0, 225 + 7 + (268 - 240) / 2, 600, 240));
    // 45 % of 12 is 5.4 px, which leaves 6.6 px, less than the gap alone. The panel must then get
    // a height of 0 and not a negative one.
    c.setSize(600, 12);
    EXPECT_EQ(c.navigationPanel().getHeight(), 0) << "less than 7 px under the cells";
}

// The console as the performer sees it.
TEST(ArrangerConsoleTest, Snapshot)
{
    ConsoleRig rig;
    // With the transposition not sent to the outputs the root is drawn as stored, so note 61 keeps
    // its name in spite of the transposition of 2 set below.
    vantelo::Settings::AutoReinstate output(Id::transposition_to_output, 0);
    auto chord = testing_support::chord("Cm7");
    chord.m_root = vantelo::Note(61);
    rig.preset().setChord(chord);
    rig.preset().m_transposition = 2;
    ScalerOverride const scaler(1e-6);
    auto const block = 512.0 / 48000.0;
    // A load of 0.4 is under the first limit, so the bar has the normal colour and covers 40 % of
    // its cell; the pixels at one fifth and four fifths below rely on that.
    rig.snapshot(0.4 * block / 1e-6);
    // Playing on the first beat of a 4/4 bar: the first lamp lit red.
    auto& arranger = rig.m_rig->arranger();
    // The playing state and the cursor are written directly, without starting the arranger, so the
    // position stays put while the picture is taken.
    arranger.m_state.store(2);
    auto& cursor = arranger.m_pEngine->m_cursor;
    cursor.m_beatsPerBar = 4;
    cursor.m_beat = 0;
    // The very start of a beat: the lamp is lit here and would be dark in the last tenth.
    cursor.m_posInBeat = 0.0;
    cursor.m_ticksPerBeat = 768.0;
    rig.tick();
    auto& counter = rig.m_console->counter();
    // The counter has a callback of its own, called here by hand after the console's tick, so that
    // the lamps and the bar show the cursor set above.
    counter.timerCallback();
    auto const image = testing_support::snapshotOn(
        *rig.m_console, juce::Colour(vantelo::ui::ArrangerComponent::BACKGROUND), "vantelo/ui/arranger/console.png");
    // One root in two spellings: note 61 begins the main text as a raised C and the alternative
    // text as a lowered D.
    EXPECT_TRUE(rig.m_console->m_lastChordText.startsWith(juce::String::fromUTF8("C\xe2\x99\xaf")));
    EXPECT_TRUE(rig.m_console->m_lastAlternativeText.startsWith(juce::String::fromUTF8("D\xe2\x99\xad")));

    auto const inCell = [&](int index) { return rig.m_console->cell(index).getBounds(); };
    auto const ink = [](juce::Colour c) { return c.getBrightness() > 0.75f; };
    // The cells are narrowed by 4 px on each side, so bright pixels along a cell's edge do not
    // count as text.
    for (auto index : { Console::CHORD, Console::TEMPO, Console::TIME, Console::TRANSPOSE, Console::OCTAVE })
        EXPECT_GT(testing_support::countWhere(image, inCell(index).reduced(4), ink), 30) << "ink in cell " << index;
    auto const engine = inCell(Console::ENGINE);
    EXPECT_EQ(image.getPixelAt(engine.getX() + engine.getWidth() / 5, engine.getY() + 4),
              juce::Colour(Console::LOAD_COLOUR))
        << "the teal load bar";
    EXPECT_NE(image.getPixelAt(engine.getX() + engine.getWidth() * 4 / 5, engine.getY() + 4),
              juce::Colour(Console::LOAD_COLOUR))
        << "40 % of the cell";
    // The lamps: the first lit red, the second an outline (its centre dark).
    auto const lamps = counter.cell(Counter::LAMPS_CELL).getBounds() + counter.getPosition();
    auto const h = static_cast<float>(lamps.getHeight());
    auto const m = 0.15f * h;
    auto const iw = static_cast<float>(lamps.getWidth()) - 2 * m, ih = h - 2 * m;
    // Four lamps with gaps of 0.3 of a diameter take 4.9 diameters. The diameter is what fits the
    // width by that sum, or the inner height if that is smaller.
    auto const d = std::min(iw / (4 + 0.3f * 3), ih);
    // Half of the width left over goes before the row, so the first lamp starts at the centred
    // row's left edge.
    auto const left = static_cast<float>(lamps.getX()) + m + (iw - (4 * d + 0.9f * d)) / 2;
    auto const y = juce::roundToInt(static_cast<float>(lamps.getY()) + m + ih / 2 + d / 4);
    auto const first = image.getPixelAt(juce::roundToInt(left + d / 2), y);
    // From one lamp to the next is a diameter and a gap, 1.3 d; half a diameter more gives the
    // middle of the second lamp.
    auto const second = image.getPixelAt(juce::roundToInt(left + 1.3f * d + d / 2), y);
    EXPECT_GT(first.getRed(), 180) << "red lamp";
    EXPECT_LT(first.getGreen(), 120);
    EXPECT_LT(second.getBrightness(), 0.35f) << "unlit lamp";
    EXPECT_GT(testing_support::countWhere(image, counter.cell(Counter::BAR_CELL).getBounds() + counter.getPosition(),
                                          [](juce::Colour c) { return c.getBrightness() > 0.7f; }),
              10)
        << "(1, 1)";
    // Back to stopped before the rig goes, since the arranger was put into the playing state
    // without being started.
    arranger.m_state.store(1);
}
/** Paints one cell of the counter into an image of its size. */
juce::Image paintedCell(Counter& counter, int index)
{
    auto& cell = counter.cell(index);
    // An image needs at least one pixel each way, so a cell with no size yet still gets a 1 x 1
    // image.
    juce::Image image(juce::Image::ARGB, std::max(1, cell.getWidth()), std::max(1, cell.getHeight()), true);
    juce::Graphics g(image);
    // A black ground makes brightness a measure of what the cell itself paints.
    g.fillAll(juce::Colours::black);
    counter.paintCell(cell, g, cell.getLocalBounds());
    return image;
}

// Counts the calls it receives, to show that the counter passes its ticks on.
struct Ticked : Counter::Listener
{
    void consoleCounterTimerCallback() override { ++ticks; }
    int ticks = 0;
};

// The lamps: one per beat up to nine, the current one lit, dark in the last tenth of a beat.
TEST(ArrangerConsoleTest, CounterLampsBeatsAndBars)
{
    ConsoleRig rig;
    auto& counter = rig.m_console->counter();
    auto const tick = [&counter] {
        // As in the rig's tick, the callback is called directly and its count of calls advanced by
        // hand.
        counter.timerCallback();
        ++counter.m_calls;
    };
    Ticked listener;
    counter.m_listeners.push_back(&listener);
    auto& arranger = rig.m_rig->arranger();
    auto& cursor = arranger.m_pEngine->m_cursor;
    arranger.m_state.store(2); // playing, as the counter reads it
    cursor.m_ticksPerBeat = 768.0;

    struct Case
    {
        int beatsPerBar;
        int beat;
        int lamps;
        int lit;
    };
    // Twelve beats exceed the row of nine lamps: beat 10, counted from 0, has no lamp of its own
    // and lights the last one, index 8.
    for (auto const c : { Case { 7, 2, 7, 2 }, Case { 12, 10, 9, 8 }, Case { 4, 0, 4, 0 } })
    {
        cursor.m_beatsPerBar = static_cast<uint32_t>(c.beatsPerBar);
        cursor.m_beat = static_cast<uint32_t>(c.beat);
        cursor.m_posInBeat = 0.0;
        tick();
        tick();
        EXPECT_EQ(counter.lamps(), c.lamps) << c.beatsPerBar;
        auto const image = paintedCell(counter, Counter::LAMPS_CELL);
        // Lamp centres, by the row's geometry.
        auto const w = static_cast<float>(image.getWidth()), h = static_cast<float>(image.getHeight());
        auto const m = 0.15f * h;
        auto const iw = w - 2 * m, ih = h - 2 * m;
        auto const n = static_cast<float>(c.lamps);
        // Must follow the counter's own drawing, or the samples miss the lamps. For n lamps the
        // row is n + 0.3 (n - 1) diameters wide, so 8.8 for seven.
        auto const d = std::min(iw / (n + 0.3f * (n - 1)), ih);
        auto const left = m + (iw - (n * d + 0.3f * d * (n - 1))) / 2;
        auto const centreY = juce::roundToInt(m + ih / 2 + d / 4);
        for (int i = 0; i < c.lamps; ++i)
        {
            auto const centre = image.getPixelAt(juce::roundToInt(left + 1.3f * d * (float) i + d / 2), centreY);
            auto const isLit = centre.getBrightness() > 0.3f;
            // Checks the dark lamps as well as the lit one, so two lamps lit at once would fail.
            EXPECT_EQ(isLit, i == c.lit) << c.beatsPerBar << " lamp " << i;
        }
    }
    // 90 % into the beat every lamp is dark.
    cursor.m_posInBeat = 0.9 * 768.0;
    tick();
    EXPECT_TRUE(counter.isDark());

    // Bars count from 1, or up to -1 in a section with a successor.
    auto& section = *rig.m_rig->m_style->m_sections.front();
    cursor.m_pSection = &section;
    std::vector<int> plain, towardsTheEnd;
    auto const bars = static_cast<int>(section.getMeasuresCount(false));
    for (bool const successor : { false, true })
    {
        // The section serves as its own successor: what counts here is that it has one, and no
        // second section is needed.
        section.m_pSuccessor = successor ? &section : nullptr;
        for (int bar = 0; bar < bars; ++bar)
        {
            cursor.m_bar = static_cast<uint32_t>(bar);
            // Beat 1 first and then beat 0, so the counter sees the beat change to a downbeat in
            // every bar, the first included.
            cursor.m_beat = 1;
            tick();
            cursor.m_beat = 0;
            tick();
            (successor ? towardsTheEnd : plain).push_back(counter.bar());
        }
    }
    // Undone before the rig is torn down, or the style would be left with a section that follows
    // itself.
    section.m_pSuccessor = nullptr;
    std::vector<int> expectedPlain, expectedEnd;
    for (int bar = 0; bar < bars; ++bar)
    {
        // With four bars the plain count runs 1, 2, 3, 4 and the count towards the end -4, -3, -2,
        // -1. There is no bar 0 in either.
        expectedPlain.push_back(bar + 1);
        expectedEnd.push_back(bar - bars);
    }
    EXPECT_EQ(plain, expectedPlain);
    EXPECT_EQ(towardsTheEnd, expectedEnd);
    EXPECT_EQ(counter.stateText(), "PLAYING");
    arranger.m_state.store(1);
    tick();
    EXPECT_EQ(counter.stateText(), "STOPPED");
    // Even a section of a single bar gives 12 ticks by now: 6 for the lamps, 1 for the dark beat,
    // 4 for the bars and 1 after the stop.
    EXPECT_GT(listener.ticks, 10) << "every tick reaches the listeners";
    // No lamp to draw, no division by a row of none.
    cursor.m_beatsPerBar = 0;
    arranger.m_state.store(2);
    tick();
    EXPECT_EQ(counter.lamps(), 0);
    // The image is not looked at; the point is that painting an empty row comes to an end
    // normally.
    paintedCell(counter, Counter::LAMPS_CELL);
    arranger.m_state.store(1);
}

// The elapsed time by arithmetic, whatever the time zone; the seek by the click.
TEST(ArrangerConsoleTest, CounterTimeAndSeek)
{
    auto const* zone = std::getenv("TZ");
    // Copied at once, since the text behind getenv's pointer may change when the variable is set
    // below.
    std::string const saved = zone != nullptr ? zone : "";
    // A zone 5 hours 30 minutes ahead of UTC: an elapsed time sent through local time would come
    // out as 05:30:00 instead of 00:00:00.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    struct Case
    {
        juce::uint64 samples;
        double rate;
        char const* text;
    };
    // 3725 s are 1 h, 2 min and 5 s. The hours wrap after a day, so 25 h read 01:00:00, and a rate
    // of 0 gives zero time instead of a division.
    for (auto const c : { Case { 3725ull * 48000ull, 48000.0, "01:02:05" }, Case { 0, 44100.0, "00:00:00" },
                          Case { 25ull * 3600ull * 1000ull, 1000.0, "01:00:00" }, Case { 1000, 0.0, "00:00:00" } })
        EXPECT_EQ(Counter::elapsedText(c.samples, c.rate), c.text) << c.samples;
    // A variable that was not set is removed again rather than set to an empty text, which is a
    // different state. tzset() then makes the C library read it anew.
    if (zone != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    struct Seek
    {
        int x;
        int width;
        std::optional<double> fraction;
    };
    // The bar has 3 px at either end, so 206 px leave 200 to seek in: x = 53 gives 50 / 200 =
    // 0.25. A click at 2 lies in the left margin and counts as 0; one at 250 is beyond the width
    // and gives nothing. Widths of 5 and 6 leave no bar at all.
    for (auto const c : { Seek { 3 + 50, 206, 0.25 }, Seek { 2, 206, 0.0 }, Seek { 3 + 200, 206, 1.0 },
                          Seek { 250, 206, std::nullopt }, Seek { 4, 5, std::nullopt }, Seek { 4, 6, std::nullopt } })
        EXPECT_EQ(Counter::seekFraction(c.x, c.width), c.fraction) << c.x << " of " << c.width;
}

// The counter's cells: lamps over the time, the state word and the bar and beat.
TEST(ArrangerConsoleTest, CounterLayoutAndStateWord)
{
    ConsoleRig rig;
    auto& counter = rig.m_console->counter();
    counter.setSize(190, 90);
    // The lamps take two thirds of the height, 60 of 90. Below them the time and the bar have 40
    // px each, and the state word gets the remaining 110.
    EXPECT_EQ(counter.cell(Counter::LAMPS_CELL).getBounds(), juce::Rectangle<int>(0, 0, 190, 60));
    EXPECT_EQ(counter.cell(Counter::TIME_CELL).getBounds(), juce::Rectangle<int>(0, 60, 40, 30));
    EXPECT_EQ(counter.cell(Counter::STATE_CELL).getBounds(), juce::Rectangle<int>(40, 60, 110, 30));
    EXPECT_EQ(counter.cell(Counter::BAR_CELL).getBounds(), juce::Rectangle<int>(150, 60, 40, 30));
    auto const image = paintedCell(counter, Counter::STATE_CELL);
    EXPECT_GT(
        testing_support::countWhere(image, image.getBounds(), [](juce::Colour c) { return c.getBrightness() > 0.3f; }),
        20)
        << "STOPPED";
}

// A click on the transposition cell opens the pad at the value; Enter keeps the value and
// leaves nothing on screen: the pad's pop-up window goes with it.
TEST(ArrangerConsoleTest, NumpadEnterKeepsTheValueAndClosesItsWindow)
{
    testing_support::withDesktopWindows([] {
        // The rig lives inside the lambda, so the console is gone before withDesktopWindows()
        // returns.
        ConsoleRig rig;
        rig.preset().m_transposition = 3;
        auto& cell = rig.m_console->cell(Console::TRANSPOSE);
        rig.m_console->mouseUp(testing_support::mouseAt(cell, { 5.0f, 5.0f }));
        // The pop-up is reached through its single-instance holder, which gives nullptr when none
        // is open; the wait below uses the same sign.
        auto* window = Highlander<kormi::ui::PopUpWindow>::instance();
        ASSERT_NE(window, nullptr);
        auto* pad = dynamic_cast<vantelo::ui::ArrangerComponent::NumpadComponent*>(window->getContentComponent());
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(pad->display().getText(), "3");
        EXPECT_TRUE(pad->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        // Hiding is immediate, while the window's deletion may come later through the message
        // loop. Hence this check comes before the pumping, after which the pointer must not be
        // used.
        EXPECT_FALSE(window->isVisible()) << "no blank box until the next click";
        ASSERT_TRUE(
            testing_support::pumpUntil([] { return Highlander<kormi::ui::PopUpWindow>::instance() == nullptr; }, 1000));
        EXPECT_EQ(rig.preset().m_transposition, 3);
    });
}
} // namespace arranger_console_test
} // namespace
