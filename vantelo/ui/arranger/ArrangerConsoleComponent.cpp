/*
 * Draws a status console and its beat counter, and turns mouse releases on their cells into
 * actions. Data goes one way: each tick the two timerCallback methods read the arranger objects,
 * store what differs in members and ask just the cells concerned to repaint; the cells then call
 * back into their owner, which tells them apart by address. Some figures, such as the load, the
 * detection mode and the elapsed time, are read again at paint time. Clicks change the arranger
 * objects and leave the redraw to a later tick.
 */
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"

#include "kormi/Strings.h"
#include "kormi/audio/LoadMeasurement.h"
#include "kormi/ui/ChordsFont.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/AuxiliaryWindow.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/main/PerformanceComponent.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/arranger/ArrangerNavigation.h"
#include "vantelo/ui/arranger/ArrangerNumpad.h"

#include <cmath>

namespace vantelo::ui
{
namespace
{
namespace arranger_console
{
constexpr float CORNER = 5.0f;
// The height passed to performLayout in resized subtracts a literal 4, which is twice this inset,
// so both have to change together.
constexpr int GRID_INSET = 2;
constexpr int NAVIGATION_GAP = 7;
// paintChord starts the chord text at 9, which is this inset plus the caption's own 2, and takes
// twice this inset off the width and height. A new value has to be carried into that 9 as well.
constexpr int CHORD_INSET = 7;
constexpr int MODE_RIGHT_MARGIN = 6;
/** The two interval "chords" a detection may report first (ids of the chord-type table). */
constexpr int INTERVAL_OCTAVE_ID = 0;
constexpr int INTERVAL_FIFTH_ID = 1;

// Decides whether the chord cell needs a redraw. Roots are compared by pitch class, so the same
// chord an octave higher counts as unchanged, while types are compared by pointer, not by content.
// The bass note is compared only when both chords have one, so a leftover number in a chord
// without bass makes no difference.
bool sameChord(Chord const& a, Chord const& b)
{
    return a.m_root.pitchClass() == b.m_root.pitchClass() && a.m_pScale == b.m_pScale && a.m_hasBass == b.m_hasBass
           && (!a.m_hasBass || a.m_bass.m_number == b.m_bass.m_number);
}

} // namespace arranger_console
} // namespace

// Builds the cells first, since the listener loop below dereferences them, then the counter and
// the navigation, and last joins the page's ticks. The page is looked up only here: a console
// built while there is no page instance is not registered for ticks by this constructor.
ArrangerComponent::Console::Console()
{
    for (auto& c : m_cells)
    {
        c = std::make_unique<kormi::ui::IComponentPainter::Child>(this);
        // The cells take the clicks the console listens to.
        c->setInterceptsMouseClicks(true, false);
        addAndMakeVisible(*c);
    }
    // TIME is left out on purpose of the loop: mouseUp has no action for it, and its clicks stop
    // at the cell.
    for (auto index : { CHORD, ENGINE, TEMPO, TRANSPOSE, OCTAVE })
        cell(index).addMouseListener(this, false);
    m_pCounter = std::make_unique<Counter>();
    addAndMakeVisible(*m_pCounter);
    // The plain pointer is kept for the per-tick call and the accessor; the navigation panel owns
    // the object, so it must not be deleted here.
    m_pNavigation = new Navigation();
    m_navigationPanel.setChild(m_pNavigation, true);
    addAndMakeVisible(m_navigationPanel);
    if (auto* page = Highlander<ArrangerComponent>::instance())
    {
        page->addTimerListener(this);
        page->addTimerListener(m_pCounter.get());
    }
}

// Takes the children down by hand, the counter first and then the cells from last to first, while
// the console they were added to and paint through is still whole.
ArrangerComponent::Console::~Console()
{
    m_pCounter.reset();
    for (auto it = m_cells.rbegin(); it != m_cells.rend(); ++it)
        it->reset();
}

//==============================================================================
// Layout and background

void ArrangerComponent::Console::resized()
{
    using namespace arranger_console;
    // The top 45 percent of the height goes to the cells and the counter, the rest to the
    // navigation panel. Every subtraction below is clamped, so a console of tiny or zero size
    // yields empty bounds and not negative ones.
    auto const w = getWidth();
    auto const h = getHeight();
    auto const h45 = static_cast<int>(static_cast<float>(h) * CELLS_SHARE);
    juce::Grid grid;
    addGridFractions(grid.templateColumns, { 2, 1, 1 });
    addGridFractions(grid.templateRows, { 2, 2, 1, 1 });
    // The four numbers are row start, row end, column start and column end, with the ends
    // exclusive. The chord spans rows 1 to 3 and the engine cell sits below it in row 4; the
    // counter takes rows 3 and 4 of the two right columns. Together the items cover the grid
    // without overlap.
    grid.items.add(arrangerGridItem(cell(CHORD), 1, 4, 1, 2));
    grid.items.add(arrangerGridItem(cell(TEMPO), 1, 2, 2, 3));
    grid.items.add(arrangerGridItem(cell(TIME), 1, 2, 3, 4));
    grid.items.add(arrangerGridItem(cell(TRANSPOSE), 2, 3, 2, 3));
    grid.items.add(arrangerGridItem(cell(OCTAVE), 2, 3, 3, 4));
    grid.items.add(arrangerGridItem(cell(ENGINE), 4, 5, 1, 2));
    grid.items.add(arrangerGridItem(*m_pCounter, 3, 5, 2, 4));
    grid.performLayout({ GRID_INSET, GRID_INSET, std::max(w - 2 * GRID_INSET, 0), std::max(h45, 4) - 4 });

    auto const a = std::min(h, h45);
    auto const rest = h - a;
    auto const gap = std::min(rest, NAVIGATION_GAP);
    auto const rest2 = rest - gap;
    // The panel is at most 240 high and is centred in what remains below the gap. For a height of
    // 600 the cells take 270, the gap 7, and 323 are left; the panel gets 240 and starts at 270 +
    // 7 + 41 = 318.
    auto const ph = std::min(rest2, NAVIGATION_MAX_HEIGHT);
    m_navigationPanel.setBounds(0, a + gap + (rest2 - ph) / 2, w, ph);
}

void ArrangerComponent::Console::paint(juce::Graphics& g)
{
    using namespace arranger_console;
    auto const w = static_cast<float>(getWidth());
    auto const hf = static_cast<float>(getHeight()) * CELLS_SHARE;
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(0.0f, 0.0f, w, hf, CORNER);
    auto const hi = std::max(hf - 2.0f, 0.0f);
    // The gradient is filled one pixel inside the black shape, which leaves a black outline one
    // pixel wide around the cell area.
    g.setGradientFill(juce::ColourGradient(juce::Colour(GRADIENT_TOP), 0.0f, 1.0f, juce::Colour(GRADIENT_BOTTOM), 0.0f,
                                           hi + 1.0f, false));
    g.fillRoundedRectangle(1.0f, 1.0f, std::max(w - 2.0f, 0.0f), hi, CORNER);
}

//==============================================================================
// Cells

void ArrangerComponent::Console::line(juce::Graphics& g, juce::Rectangle<float> const& r) const
{
    g.setColour(m_lineColour);
    g.fillRect(r);
}

void ArrangerComponent::Console::paint(juce::Component* component, juce::Graphics& g, juce::Rectangle<int> const& area)
{
    // The flags in braces follow the field order of Borders: first, right, top, bottom. So {
    // false, true, false, true } asks for a right and a bottom line; the cells in the last column,
    // TIME and OCTAVE, go without the right one.
    if (component == m_cells[CHORD].get())
        paintChord(g, area);
    else if (component == m_cells[TEMPO].get())
        paintSingleVertical(g, area, "BPM", juce::String(m_tempo), { false, true, false, true });
    else if (component == m_cells[TIME].get())
        paintSingleVertical(g, area, "TIME", timeSignatureText(m_numerator, m_denominator),
                            { false, false, false, true });
    else if (component == m_cells[TRANSPOSE].get())
        paintSingleVertical(g, area, "TRANSPOSE", kormi::toSignedString(m_transposition), { false, true, false, true });
    else if (component == m_cells[OCTAVE].get())
        paintSingleVertical(g, area, "OCTAVE", kormi::toSignedString(m_octave), { false, false, false, true });
    else if (component == m_cells[ENGINE].get())
        paintAudioEngine(g, area);
}

juce::String ArrangerComponent::Console::modeText(int id)
{
    static char const* const texts[] = {
        "(S)", "(F)", "(F.I)", "(F.B)", "(M.F)", "(FK)", "(FK.NI", "(F.B.T)", "(S.P)"
    };
    // The range check matters in normal use: paintChord passes -1 when there is no seeker, and
    // that has to give "?" and not index the table.
    return id >= 0 && id < static_cast<int>(std::size(texts)) ? texts[id] : "?";
}

juce::String ArrangerComponent::Console::timeSignatureText(int numerator, int denominator)
{
    if (numerator == 0 || denominator == 0)
        return "-";
    return juce::String(numerator) + "/" + juce::String(denominator);
}

Chord ArrangerComponent::Console::displayedChord(Chord const& chord, int transposition)
{
    auto copy = chord;
    if (!Settings::getBool(Settings::Id::display_transposed_chord)
        && Settings::getBool(Settings::Id::transposition_to_output))
    {
        // The remainder keeps the sign of the transposition, and whole octaves drop out. With a
        // root of 60, a transposition of 14 gives 60 - 2 = 58 and one of -14 gives 60 + 2 = 62. A
        // result outside 0 to 127 leaves the root as it was.
        auto const r = chord.m_root.m_number - transposition % 12;
        if (r >= 0 && r <= 127)
            copy.m_root.m_number = r;
    }
    return copy;
}

// Searches by halving steps, which relies on fits accepting small heights and refusing large ones.
// lo is the last height that passed, or the floor, which is returned untested when nothing else
// passes. For an area of 50 where heights up to 37 fit, it tries 50, 30, 40, 35, 37 and 38, then
// returns 37.
int ArrangerComponent::Console::chordFontHeight(int areaHeight, std::function<int(int)> const& fits)
{
    auto const hi = areaHeight;
    auto lo = FONT_SEARCH_FLOOR;
    auto s = hi;
    for (;;)
    {
        if (fits(s) > 0)
        {
            // The full height is the first one tried, and nothing larger is allowed, so a pass
            // here ends the search at once.
            if (s == hi)
                return hi;
            // After a pass the search moves up by half the distance just gained. A distance of 1
            // still moves by 1, as half of it would round to 0 and stop the search too early.
            auto const d = s - lo;
            auto const step = d == 1 ? 1 : d / 2;
            lo = s;
            s = std::min(s + step, hi);
            if (step == 0)
                return lo;
        }
        else
        {
            auto const d = s - lo;
            // Once a failed height lies less than 5 above the last good one, the search settles
            // for the good one. The result can therefore be a little smaller than the largest
            // height that fits.
            if (d < 5)
                return lo;
            s -= d / 2;
        }
    }
}

void ArrangerComponent::Console::paintChord(juce::Graphics& g, juce::Rectangle<int> const& area)
{
    using namespace arranger_console;
    auto const w = static_cast<float>(area.getWidth());
    auto const h = static_cast<float>(area.getHeight());
    // The right and bottom lines take one pixel each, and what follows is laid out in the rest.
    // The bottom line is only w1 long, so that the corner pixel is not painted twice.
    auto const w1 = w - std::min(w, 1.0f);
    auto const h1 = h - std::min(h, 1.0f);
    line(g, { w - 1.0f, 0.0f, 1.0f, h });
    line(g, { 0.0f, h - 1.0f, w1, 1.0f });

    auto const F = captionHeight();
    juce::Rectangle<float> const caption(2.0f, 2.0f, std::max(w1 - 4.0f, 0.0f), std::max(h1 - 4.0f, 0.0f));
    juce::Font font(F);
    g.setFont(font);
    g.setColour(juce::Colour(CAPTION_COLOUR));
    g.drawText("CHORD", caption, juce::Justification::centredBottom, true);
    auto const body = caption.getHeight() - std::min(caption.getHeight(), F + 2.0f);

    auto const t = std::ceil(font.getStringWidthFloat("CHORD"));
    // The mode goes into the space to the right of the centred caption, and m is where the caption
    // ends. With w1 = 200 and a caption 40 wide it ends at (200 + 40) / 2 = 120, which leaves 80
    // for the mode, less its right margin.
    auto const m = std::min(w1, (w1 + t) * 0.5f);
    auto* seeker = Highlander<ChordSeeker>::instance();
    g.setColour(juce::Colour(MODE_COLOUR));
    g.setFont(font.boldened());
    g.drawText(modeText(seeker != nullptr ? seeker->mode() : -1),
               juce::Rectangle<float>(m, 0.0f, (w1 - m) - std::min(w1 - m, static_cast<float>(MODE_RIGHT_MARGIN)),
                                      h1 - std::min(h1, 2.0f)),
               juce::Justification::bottomRight, true);
    g.setFont(font);

    // Cleared ahead of the early return, so that these texts never keep a chord that this paint
    // did not draw. While a render runs, or for a chord without a type, the cell shows just its
    // caption and mode.
    m_lastChordText.clear();
    m_lastAlternativeText.clear();
    if (AudioRenderer::m_currentlyRendering || m_chord.m_pScale == nullptr)
        return;
    auto* p = runningPreset();
    auto const shown = displayedChord(m_chord, p != nullptr ? p->m_transposition : 0);
    juce::Rectangle<float> const chordArea(9.0f, 9.0f, std::max(std::max(w1 - 4.0f, 0.0f) - 2.0f * CHORD_INSET, 0.0f),
                                           std::max(body - 2.0f * CHORD_INSET, 0.0f));
    juce::String second;
    auto const main = shown.toUnicodeString(&second);
    m_lastChordText = main;
    m_lastAlternativeText = second;
    // Picks one height for both texts. The main text has to be narrower than the area. If there is
    // a second text and the main one takes half the width or more, two lines must fit as well: in
    // an area 60 high, 29 passes because 58 is below 60, and 30 does not.
    auto const size = chordFontHeight(static_cast<int>(chordArea.getHeight()), [&](int height) {
        auto& f = kormi::ui::ChordsFont::get(static_cast<float>(height));
        auto const tw = std::ceil(f.getStringWidthFloat(main));
        if (chordArea.getWidth() <= tw)
            return -1;
        if (second.isEmpty() || chordArea.getWidth() * 0.5f > tw)
            return 1;
        return chordArea.getHeight() > 2.0f * static_cast<float>(height) ? 1 : -1;
    });
    g.setFont(kormi::ui::ChordsFont::get(static_cast<float>(size)));
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    if (second.isEmpty())
        g.drawText(main, chordArea, juce::Justification::centred, true);
    else
    {
        // The two texts share one rectangle and are kept apart by opposite corners, which works
        // because the height was chosen with both in mind.
        g.drawText(main, chordArea, juce::Justification::topLeft, true);
        g.drawText(second, chordArea, juce::Justification::bottomRight, true);
    }
}

// Draws a caption at the bottom of a cell and its value above it. Each border line is drawn first
// and then taken off the space left, so the text never runs over it; the right line comes before
// the bottom one, which therefore stops short of it.
void ArrangerComponent::Console::paintSingleVertical(juce::Graphics& g, juce::Rectangle<int> const& area,
                                                     juce::String const& caption, juce::String const& value,
                                                     Borders const& borders)
{
    auto r = area.toFloat();
    auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    if (borders.right)
    {
        line(g, { w - 1.0f, y, 1.0f, h });
        w -= std::min(w, 1.0f);
    }
    if (borders.top)
    {
        line(g, { x, y, w, 1.0f });
        y += std::min(h, 1.0f);
        h -= std::min(h, 1.0f);
    }
    if (borders.bottom)
    {
        line(g, { x, h - 1.0f, w, 1.0f });
        h -= std::min(h, 1.0f);
    }
    auto const F = captionHeight();
    juce::Rectangle<float> const inner(x + 2.0f, y + 2.0f, std::max(w - 4.0f, 0.0f), std::max(h - 4.0f, 0.0f));
    g.setFont(juce::Font(F));
    g.setColour(juce::Colour(CAPTION_COLOUR));
    g.drawText(caption, inner, juce::Justification::centredBottom, true);
    // The value gets what the caption and a gap of 2 leave, and its font is that high. A cell 59
    // high with a bottom line has 58 left and an inner height of 54; with a caption of 12.5 the
    // value is 54 - 14.5 = 39.5 high.
    auto const v = inner.getHeight() - std::min(inner.getHeight(), F + 2.0f);
    g.setFont(juce::Font(v));
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    g.drawText(value, inner.withHeight(v), juce::Justification::centred, true);
}

// Divides the time the engine spent by the time a block lasts. A block of 512 samples at 48000 Hz
// lasts about 10.67 ms, so 5.33 ms of work gives 0.5. Above 1 the work took longer than the block.
// An empty result means there is nothing to show, which is different from a load of 0.
std::optional<float> ArrangerComponent::Console::load()
{
    auto* view = PerformanceComponent::instance();
    if (AudioRenderer::m_currentlyRendering || view == nullptr)
        return {};
    auto const ticks = view->engineTicks();
    auto* engine = Highlander<AudioEngine>::instance();
    if (!ticks.has_value() || engine == nullptr)
        return {};
    auto const rate = engine->getSampleRate();
    auto const block = engine->getBlockSize();
    // No block or no rate: no duration to measure against.
    if (!(rate > 0.0) || block <= 0)
        return {};
    auto const value = static_cast<float>(kormi::audio::LoadMeasurement::m_scaler.load() * *ticks
                                          / (static_cast<double>(block) / rate));
    // A figure that is not finite would end up in the bar's width and in the text, so it counts as
    // no figure.
    if (!std::isfinite(value))
        return {};
    return value;
}

juce::Colour ArrangerComponent::Console::loadColour(float value)
{
    // Both limits are exclusive, and the higher one must be tested first: 0.95 is above 0.7 too
    // and would otherwise get the wrong colour.
    if (value > 0.9f)
        return kormi::ui::Constants::Color::CONSOLE_LOAD_OVER;
    if (value > 0.7f)
        return kormi::ui::Constants::Color::CONSOLE_LOAD_HIGH;
    return juce::Colour(LOAD_COLOUR);
}

void ArrangerComponent::Console::paintAudioEngine(juce::Graphics& g, juce::Rectangle<int> const& area)
{
    auto const r = area.toFloat();
    auto const x1 = r.getX() + std::min(r.getWidth(), 1.0f);
    auto const y1 = r.getY() + std::min(r.getHeight(), 1.0f);
    auto const w1 = r.getWidth() - std::min(r.getWidth(), 1.0f);
    auto const h1 = r.getHeight() - std::min(r.getHeight(), 1.0f);
    line(g, { w1, y1, 1.0f, h1 });
    auto const w2 = w1 - std::min(w1, 1.0f);

    // Measured afresh for this paint and not taken from m_engineShown, so the cell can show a
    // newer figure than the one that caused the repaint.
    auto const figure = load();
    if (figure.has_value())
    {
        // The bar is drawn before the caption and the percentage so that both lie on top of it.
        // Its length is the figure's share of the width between the left pixel and the right line.
        g.setColour(loadColour(*figure));
        g.fillRect(juce::Rectangle<float>(x1, y1, std::max(w2 * *figure, 0.0f), h1));
    }
    auto const F = captionHeight();
    juce::Rectangle<float> caption(x1 + 1.0f, y1 + 1.0f, std::max(w2 - 2.0f, 0.0f), std::max(h1 - 2.0f, 0.0f));
    g.setFont(juce::Font(F));
    // Over the load bar the caption is white, as the figure is: the caption colour does
    // not read on the bar.
    g.setColour(figure.has_value() ? juce::Colours::white : juce::Colour(CAPTION_COLOUR));
    g.drawText("AUDIO ENGINE", caption, juce::Justification::centredBottom, true);
    // Cuts the caption's strip off, so that the percentage is sized and centred in the part above
    // it. A figure of 0.4567 reads "45.67%".
    caption.removeFromBottom(std::min(caption.getHeight(), F));
    if (!figure.has_value())
        return;
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(caption.getHeight() * 0.9f));
    g.drawText(juce::String(static_cast<double>(*figure) * 100.0, 2, false) + "%", caption,
               juce::Justification::centred, true);
}

//==============================================================================
// Refresh and clicks

void ArrangerComponent::Console::timerCallback()
{
    using namespace arranger_console;
    // Without a running preset the stored values stay as they are, so the cells go on showing the
    // last ones. The mode, the load and the navigation are still handled.
    auto* p = runningPreset();
    if (p != nullptr)
    {
        if (!sameChord(p->m_chord, m_chord))
        {
            auto const* type = p->m_chord.m_pScale;
            auto const interval =
                type != nullptr && (type->m_id == INTERVAL_OCTAVE_ID || type->m_id == INTERVAL_FIFTH_ID);
            // A lone octave or fifth may be the start of a fuller chord, so with this option on it
            // is held back for four ticks, m_hold running from 0 to 3, and shown on the fifth. Any
            // chord accepted in the meantime sets the count back to 0.
            if (interval && Settings::getBool(Settings::Id::chord_seek_tsh) && m_hold <= INTERVAL_HOLD_TICKS - 1)
            {
                m_chord = Chord(Note(24), nullptr);
                ++m_hold;
            }
            else
            {
                m_hold = 0;
                m_chord = p->m_chord;
                cell(CHORD).repaint();
            }
        }
    }
    auto* seeker = Highlander<ChordSeeker>::instance();
    auto const mode = seeker != nullptr ? seeker->mode() : -1;
    // m_mode only serves to notice a change, as paintChord asks the seeker itself. No seeker gives
    // -1, which is also the starting value, so a console without one does not repaint for it.
    if (mode != m_mode)
    {
        m_mode = mode;
        cell(CHORD).repaint();
    }
    if (p != nullptr)
    {
        if (p->m_tempo != m_tempo)
        {
            m_tempo = p->m_tempo;
            cell(TEMPO).repaint();
        }
        kormi::midi::TimeSignature signature;
        // The signature is looked up where the current section starts, or at 0 without a section.
        // Without a style the default-constructed signature is compared and shown instead.
        if (p->m_pStyle != nullptr)
            signature = p->m_pStyle->timeSignatureAt(p->m_pSection != nullptr ? p->m_pSection->m_start : 0u);
        if (signature.m_numerator != m_numerator || signature.m_denominator != m_denominator)
        {
            m_numerator = signature.m_numerator;
            m_denominator = signature.m_denominator;
            cell(TIME).repaint();
        }
        if (p->m_transposition != m_transposition)
        {
            m_transposition = p->m_transposition;
            cell(TRANSPOSE).repaint();
        }
        if (p->m_octave != m_octave)
        {
            m_octave = p->m_octave;
            cell(OCTAVE).repaint();
        }
    }
    // The load bar is painted again only when its figure moved (none without a device).
    if (m_calls % ENGINE_REPAINT_TICKS == 0)
        if (auto const figure = load(); figure != m_engineShown)
        {
            // The comparison is between optionals, so a figure that appears or disappears counts
            // as a change just as a new number does; the bar is thus wiped when the load can no
            // longer be measured.
            m_engineShown = figure;
            cell(ENGINE).repaint();
        }
    m_pNavigation->timerCallback();
}

// Handles releases on the cells the constructor listens to and tells them apart by the component
// the event came from. A release on the console itself matches no cell, leaves handler null and
// does nothing.
void ArrangerComponent::Console::mouseUp(juce::MouseEvent const& e)
{
    auto* c = e.eventComponent;
    if (c == m_cells[CHORD].get())
    {
        // No repaint is needed here: the next timerCallback sees that the mode differs from m_mode
        // and redraws the cell.
        if (auto* seeker = Highlander<ChordSeeker>::instance())
            seeker->swapMode();
        return;
    }
    if (c == m_cells[ENGINE].get())
    {
        AuxiliaryWindow::show(MainComponent::panel(MainViews::Panel::performanceView));
        return;
    }
    NumpadComponent::Handler* handler = nullptr;
    if (c == m_cells[TEMPO].get())
        handler = new NumpadTempoHandler();
    else if (c == m_cells[TRANSPOSE].get())
        handler = new NumpadTranspositionHandler();
    else if (c == m_cells[OCTAVE].get())
        handler = new NumpadOctaveHandler();
    if (handler == nullptr)
        return;
    auto* pad = new NumpadComponent(handler);
    // An open pop-up is removed before the new one is created, so opening a second pad replaces
    // the first. Deleting a null instance does nothing.
    delete Highlander<kormi::ui::PopUpWindow>::instance();
    new kormi::ui::PopUpWindow(pad, nullptr, true);
}
//==============================================================================
// The counter

ArrangerComponent::Console::Counter::Counter()
{
    for (auto& c : m_cells)
    {
        c = std::make_unique<Cell>(*this);
        c->setInterceptsMouseClicks(true, false);
        addAndMakeVisible(*c);
    }
    // Only the lamps cell reports its clicks, because it doubles as the progress bar that mouseUp
    // seeks in.
    cell(LAMPS_CELL).addMouseListener(this, false);
}

// The listeners are not owned, so their pointers are just dropped. The cells go while the counter
// is still whole, as each holds a reference to it for painting.
ArrangerComponent::Console::Counter::~Counter()
{
    m_listeners.clear();
    for (auto it = m_cells.rbegin(); it != m_cells.rend(); ++it)
        it->reset();
}

void ArrangerComponent::Console::Counter::resized()
{
    juce::Grid grid;
    addGridFractions(grid.templateColumns, { 4, 11, 4 });
    addGridFractions(grid.templateRows, { 2, 1 });
    // The lower row holds the time, the state and the bar from left to right, in widths of 4, 11
    // and 4. The lamps span all three columns above, with twice the row's height.
    grid.items.add(arrangerGridItem(cell(TIME_CELL), 2, 3, 1, 2));
    grid.items.add(arrangerGridItem(cell(STATE_CELL), 2, 3, 2, 3));
    grid.items.add(arrangerGridItem(cell(BAR_CELL), 2, 3, 3, 4));
    grid.items.add(arrangerGridItem(cell(LAMPS_CELL), 1, 2, 1, 4));
    grid.performLayout(getLocalBounds());
}

juce::String ArrangerComponent::Console::Counter::stateText() const
{
    // Waiting wins over every state, so the word also hides PLAYING while it lasts.
    if (m_waiting)
        return "WAITING CLOCK...";
    switch (m_state)
    {
        case STOPPED: return "STOPPED";
        case PLAYING: return "PLAYING";
        case PLAYBACK: return "PLAYBACK";
        case RECORDING: return "RECORDING";
        default: return {};
    }
}

juce::String ArrangerComponent::Console::Counter::elapsedText(juce::uint64 samples, double sampleRate)
{
    // By arithmetic: a time of day would be local time, shifted by the zone.
    if (!(sampleRate > 0.0))
        return "00:00:00";
    // Fractions of a second are cut off, not rounded. At 48000 Hz, 178800000 samples are 3725
    // seconds and give "01:02:05"; the remainder by 24 turns 25 hours into "01:00:00".
    auto const ms = static_cast<juce::uint64>(static_cast<double>(samples) / sampleRate * 1000.0);
    auto const seconds = ms / 1000;
    return juce::String::formatted("%02d:%02d:%02d", static_cast<int>((seconds / 3600) % 24),
                                   static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
}

std::optional<double> ArrangerComponent::Console::Counter::seekFraction(int x, int width)
{
    auto const bw = std::max(width - 2 * BAR_INSET, 0);
    // A bar of no width has no point to seek to, and a click past its end none either.
    if (bw <= 0)
        return {};
    // The two insets are treated differently: a click in the left one seeks to the start, one in
    // the right one is ignored. For a cell 206 wide the bar is 200, so x = 103 gives 0.5, x = 203
    // gives 1.0 and x = 204 gives nothing.
    if (x - BAR_INSET <= 0)
        return 0.0;
    auto const fraction = static_cast<double>(x - BAR_INSET) / static_cast<double>(bw);
    if (fraction > 1.0)
        return {};
    return fraction;
}

void ArrangerComponent::Console::Counter::timerCallback()
{
    auto* recorder = Highlander<AudioRecorder>::instance();
    auto* playback = Highlander<PlaybackAudioSource>::instance();
    auto* a = Highlander<Arranger>::instance();
    // These flags can hold at the same time, and the choice of state below ranks them: recording
    // first, then playback, then the arranger running. A missing arranger counts as stopped.
    auto const recording = recorder != nullptr && recorder->isRecording();
    auto const playingBack = playback != nullptr && playback->isAlive(false);
    auto const stopped = a == nullptr || a->m_state.load() == 1;
    auto* engine = a != nullptr ? a->m_pEngine.get() : nullptr;
    auto dark = false;
    auto beat = 0;
    if (engine != nullptr)
    {
        auto const& position = engine->m_cursor;
        // The lamp goes dark for the last tenth of each beat, which makes it blink. With 480 ticks
        // to a beat that is from tick 432 on.
        dark = position.m_posInBeat >= static_cast<double>(DARK_FROM) * position.m_ticksPerBeat;
        beat = static_cast<int>(position.m_beat);
        m_lamps = std::min(static_cast<int>(position.m_beatsPerBar), MAX_LAMPS);
    }
    auto const copy = engine != nullptr ? engine->playing() : nullptr;
    auto const waiting = copy != nullptr && copy->m_pStyle == nullptr;
    auto const state = recording ? RECORDING : playingBack ? PLAYBACK : !stopped ? PLAYING : STOPPED;

    // The bar as the cursor counts it: from 1, or towards -1 in a section that leads on.
    auto const barOf = [this, engine] {
        if (engine == nullptr)
            return m_bar;
        auto const& position = engine->m_cursor;
        auto const* section = position.m_pSection;
        // In these sections the bars count down to the end: with 4 measures, bars 0 to 3 are shown
        // as -4 to -1. Elsewhere bar 0 is shown as 1. Both operands are cast to int before the
        // subtraction, since the result has to be able to go below zero.
        if (section != nullptr && (section->m_pSuccessor != nullptr || (section->m_flags & 3u) != 0))
            return static_cast<int>(position.m_bar) - static_cast<int>(section->getMeasuresCount(false));
        return static_cast<int>(position.m_bar) + 1;
    };
    // One kind of change is handled per tick, the state before the beat and the beat before the
    // blink. m_beat and m_dark are written only in their own branches, so a difference passed over
    // here is still there for a later tick to pick up.
    if (state != m_state || waiting != m_waiting)
    {
        m_state = state;
        m_waiting = waiting;
        // Also on a start, so that the first beat shows its bar at once.
        m_bar = barOf();
        for (auto index : { STATE_CELL, BAR_CELL, LAMPS_CELL, TIME_CELL })
            cell(index).repaint();
    }
    else if (beat != m_beat)
    {
        m_beat = beat;
        m_bar = barOf();
        cell(BAR_CELL).repaint();
        cell(LAMPS_CELL).repaint();
    }
    else if (dark != m_dark)
    {
        m_dark = dark;
        cell(LAMPS_CELL).repaint();
    }

    if (recording || playingBack)
    {
        // Time and progress move without any change of state or beat, so they are redrawn every
        // tenth tick. The lamps cell joins in only when nothing is being recorded, as it then
        // shows the progress bar.
        if (m_delayCounter % TIME_REPAINT_TICKS == 0)
        {
            cell(TIME_CELL).repaint();
            if (!recording)
                cell(LAMPS_CELL).repaint();
        }
        ++m_delayCounter;
    }
    // Runs last, so listeners that ask for the state, beat or bar get this tick's values. The loop
    // walks the vector itself, so a callback must not add or remove listeners.
    for (auto* l : m_listeners)
        l->consoleCounterTimerCallback();
}

// Paints one cell, recognised by its address. m_state and m_waiting date from the last tick, while
// stopped is read now, so the bar and the lamps vanish at the first paint after a stop even if no
// tick has come in between.
void ArrangerComponent::Console::Counter::paintCell(juce::Component const& which, juce::Graphics& g,
                                                    juce::Rectangle<int> const& area)
{
    auto const r = area.toFloat();
    auto const h = r.getHeight();
    auto* a = Highlander<Arranger>::instance();
    auto const stopped = a == nullptr || a->m_state.load() == 1;
    if (&which == m_cells[STATE_CELL].get())
    {
        g.setFont(juce::Font(h));
        g.setColour(juce::Colour(CAPTION_COLOUR));
        g.drawText(stateText(), r, juce::Justification::centredBottom, true);
    }
    else if (&which == m_cells[TIME_CELL].get())
    {
        if (m_state != PLAYBACK && m_state != RECORDING)
            return;
        // Stays 0 when the source is gone by the time of painting, and the cell then reads
        // "00:00:00", as it does when there is no engine to give a sample rate.
        juce::uint64 samples = 0;
        if (m_state == PLAYBACK)
        {
            if (auto* playback = Highlander<PlaybackAudioSource>::instance())
                samples = playback->m_played.load();
        }
        else if (auto* recorder = Highlander<AudioRecorder>::instance())
            samples = recorder->m_samples.load();
        auto* engine = Highlander<AudioEngine>::instance();
        g.setFont(juce::Font(0.7f * h));
        g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
        auto const inset = std::min(r.getWidth(), 2.0f);
        g.drawText(elapsedText(samples, engine != nullptr ? engine->getSampleRate() : 0.0), r.withTrimmedLeft(inset),
                   juce::Justification::centred, true);
    }
    else if (&which == m_cells[BAR_CELL].get())
    {
        if (stopped || m_state == PLAYBACK || m_state == RECORDING || m_waiting)
            return;
        g.setFont(juce::Font(0.8f * h));
        g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
        g.drawText("(" + juce::String(m_bar) + ", " + juce::String(m_beat + 1) + ")", r, juce::Justification::centred,
                   true);
    }
    else if (&which == m_cells[LAMPS_CELL].get())
    {
        // Playback replaces the lamps with the progress bar. A recording does not: the lamps go on
        // as long as the arranger runs, although the bar cell stays empty then.
        if (m_state == PLAYBACK)
            paintProgress(g, r);
        else if (!stopped && !m_waiting)
            paintLamps(g, r);
    }
}

void ArrangerComponent::Console::Counter::paintProgress(juce::Graphics& g, juce::Rectangle<float> const& r)
{
    auto const inset = static_cast<float>(BAR_INSET);
    auto const bw = std::max(r.getWidth() - 2.0f * inset, 0.0f);
    auto const inner = std::max(r.getHeight() - 2.0f * inset, 0.0f);
    // The bar is half as high as the space inside the insets and centred in it. mouseUp works out
    // the same band in whole pixels to decide what counts as a click on the bar, so the two have
    // to be changed together.
    auto const bh = inner * 0.5f;
    juce::Rectangle<float> const bar(r.getX() + inset, r.getY() + inset + (inner - bh) * 0.5f, bw, bh);
    // A bar too small to hold a fill draws nothing.
    if (bw <= 0.0f || bh <= 0.0f)
        return;
    g.setColour(juce::Colour(BAR_BACKGROUND));
    g.fillRoundedRectangle(bar, 3.0f);
    auto fraction = 0.0;
    if (auto* playback = Highlander<PlaybackAudioSource>::instance())
    {
        auto& transport = playback->transport();
        auto const length = transport.getLengthInSeconds();
        // A length of 0 would mean a division by zero; the bar then stays empty. The clamp keeps
        // the fill inside its background if the position runs past the length.
        if (length > 0.0)
            fraction = juce::jlimit(0.0, 1.0, transport.getCurrentPosition() / length);
    }
    g.setColour(juce::Colour(LOAD_COLOUR));
    g.fillRoundedRectangle(bar.withWidth(std::max(static_cast<float>(fraction) * bw, 0.0f)), 3.0f);
}

void ArrangerComponent::Console::Counter::paintLamps(juce::Graphics& g, juce::Rectangle<float> const& r)
{
    auto const n = m_lamps;
    // No beat to show: no lamp (and no division by a row of none).
    if (n <= 0)
        return;
    // The margin on all four sides is 15 percent of the height, and each cut is limited to what is
    // left, so a very small cell ends with no space and not a negative one.
    auto const m = 0.15f * r.getHeight();
    auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    auto const cutW = std::min(m, w);
    x += cutW;
    w -= cutW;
    w -= std::min(m, w);
    auto const cutH = std::min(m, h);
    y += cutH;
    h -= cutH;
    h -= std::min(m, h);
    auto const count = static_cast<float>(n);
    // The diameter is the largest at which n lamps with gaps of 0.3 diameters fit the width, but
    // no more than the height. Four lamps need 4.9 diameters, so a space of 98 by 30 gives lamps
    // of 20. The row is then centred both ways.
    auto const d = std::min(w / (count + 0.3f * (count - 1.0f)), h);
    if (!(d > 0.0f))
        return;
    auto const row = count * d + 0.3f * d * (count - 1.0f);
    auto const left = x + (w - row) * 0.5f;
    auto const top = y + (h - d) * 0.5f;
    // Bars with more beats than lamps keep the last lamp in use: with 12 beats, the ninth lamp
    // stands for beats 9 to 12.
    auto const lit = std::min(m_beat, MAX_LAMPS - 1);
    for (int i = 0; i <= std::min(n - 1, MAX_LAMPS - 1); ++i)
    {
        juce::Rectangle<float> const lamp(left + 1.3f * d * static_cast<float>(i), top, d, d);
        // The current beat's lamp is filled, with white at the top running into its colour halfway
        // down. The others, and this one too in the dark part of the beat, are drawn as outlines.
        if (i == lit && !m_dark)
        {
            g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, top,
                                                   juce::Colour(i == 0 ? FIRST_LAMP : OTHER_LAMP), 0.0f, top + d * 0.5f,
                                                   false));
            g.fillEllipse(lamp);
        }
        else
        {
            g.setColour(juce::Colour(i == 0 ? FIRST_LAMP_OFF : OTHER_LAMP_OFF));
            g.drawEllipse(lamp, 2.0f);
        }
    }
}

void ArrangerComponent::Console::Counter::mouseUp(juce::MouseEvent const& e)
{
    // Outside playback the same cell shows lamps, and a click on them must not move a position.
    if (e.eventComponent != m_cells[LAMPS_CELL].get() || m_state != PLAYBACK)
        return;
    auto const w = cell(LAMPS_CELL).getWidth();
    auto const h = cell(LAMPS_CELL).getHeight();
    auto const b6 = std::max(h - 2 * BAR_INSET, 0);
    // For a cell 46 high the space inside the insets is 40 and the bar 20, so clicks count from y
    // = 13 to y = 33, both included. The position is relative to the lamps cell the event came
    // from.
    auto const top = (b6 - b6 / 2) / 2 + BAR_INSET;
    auto const y = e.getPosition().y;
    if (y < top || y > top + b6 / 2)
        return;
    auto* playback = Highlander<PlaybackAudioSource>::instance();
    if (playback == nullptr)
        return;
    auto const fraction = seekFraction(e.getPosition().x, w);
    if (!fraction.has_value())
        return;
    auto& transport = playback->transport();
    // Only the transport is moved; the fill follows when timerCallback next redraws the cell.
    transport.setPosition(transport.getLengthInSeconds() * *fraction);
}
} // namespace vantelo::ui
