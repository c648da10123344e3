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
#include "vantelo/music/Scale.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/AuxiliaryWindow.h"
#include "vantelo/ui/MainComponent.h"
#include "vantelo/ui/arranger/ArrangerNumpad.h"

#include <cmath>

namespace vantelo::ui
{
namespace arranger_console
{
constexpr float CORNER = 5.0f;
constexpr int GRID_INSET = 2;
constexpr int NAVIGATION_GAP = 7;
constexpr int CHORD_INSET = 7;
constexpr int MODE_RIGHT_MARGIN = 6;
/** The two interval "chords" a detection may report first (ids of the chord-type table). */
constexpr int INTERVAL_OCTAVE_ID = 0;
constexpr int INTERVAL_FIFTH_ID = 1;

IArranger::Preset* preset()
{
    auto* a = Highlander<Arranger>::instance();
    return a != nullptr ? a->preset() : nullptr;
}

bool sameChord(Chord const& a, Chord const& b)
{
    return a.m_root.pitchClass() == b.m_root.pitchClass() && a.m_pScale == b.m_pScale && a.m_hasBass == b.m_hasBass
           && (!a.m_hasBass || a.m_bass.m_number == b.m_bass.m_number);
}

juce::GridItem at(juce::Component& c, int row0, int row1, int column0, int column1)
{
    return juce::GridItem(c).withArea(juce::GridItem::Property(row0), juce::GridItem::Property(column0),
        juce::GridItem::Property(row1), juce::GridItem::Property(column1));
}
} // namespace arranger_console

ArrangerComponent::Console::Console()
{
    for (auto& c : m_cells)
    {
        c = std::make_unique<kormi::ui::IComponentPainter::Child>(this);
        // The cells take the clicks the console listens to.
        c->setInterceptsMouseClicks(true, false);
        addAndMakeVisible(*c);
    }
    for (auto index : { CHORD, ENGINE, TEMPO, TRANSPOSE, OCTAVE })
        cell(index).addMouseListener(this, false);
    m_pCounter = std::make_unique<juce::Component>();
    m_pCounter->setName("Counter");
    addAndMakeVisible(*m_pCounter);
    addAndMakeVisible(m_navigationPanel);
    if (auto* page = Highlander<ArrangerComponent>::instance())
        page->addTimerListener(this);
}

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
    auto const w = getWidth();
    auto const h = getHeight();
    auto const h45 = static_cast<int>(static_cast<float>(h) * CELLS_SHARE);
    juce::Grid grid;
    for (auto const f : { 2, 1, 1 })
        grid.templateColumns.add(juce::Grid::TrackInfo(juce::Grid::Fr(f)));
    for (auto const f : { 2, 2, 1, 1 })
        grid.templateRows.add(juce::Grid::TrackInfo(juce::Grid::Fr(f)));
    grid.items.add(at(cell(CHORD), 1, 4, 1, 2));
    grid.items.add(at(cell(TEMPO), 1, 2, 2, 3));
    grid.items.add(at(cell(TIME), 1, 2, 3, 4));
    grid.items.add(at(cell(TRANSPOSE), 2, 3, 2, 3));
    grid.items.add(at(cell(OCTAVE), 2, 3, 3, 4));
    grid.items.add(at(cell(ENGINE), 4, 5, 1, 2));
    grid.items.add(at(*m_pCounter, 3, 5, 2, 4));
    grid.performLayout({ GRID_INSET, GRID_INSET, std::max(w - 2 * GRID_INSET, 0), std::max(h45, 4) - 4 });

    auto const a = std::min(h, h45);
    auto const rest = h - a;
    auto const gap = std::min(rest, NAVIGATION_GAP);
    auto const rest2 = rest - gap;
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
    g.setGradientFill(juce::ColourGradient(juce::Colour(GRADIENT_TOP), 0.0f, 1.0f, juce::Colour(GRADIENT_BOTTOM), 0.0f, hi + 1.0f, false));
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
    auto* p = arranger_console::preset();
    juce::ignoreUnused(p);
    if (component == m_cells[CHORD].get())
        paintChord(g, area);
    else if (component == m_cells[TEMPO].get())
        paintSingleVertical(g, area, "BPM", juce::String(m_tempo), { false, true, false, true });
    else if (component == m_cells[TIME].get())
        paintSingleVertical(g, area, "TIME", timeSignatureText(m_numerator, m_denominator), { false, false, false, true });
    else if (component == m_cells[TRANSPOSE].get())
        paintSingleVertical(g, area, "TRANSPOSE", kormi::toSignedString(m_transposition), { false, true, false, true });
    else if (component == m_cells[OCTAVE].get())
        paintSingleVertical(g, area, "OCTAVE", kormi::toSignedString(m_octave), { false, false, false, true });
    else if (component == m_cells[ENGINE].get())
        paintAudioEngine(g, area);
}

juce::String ArrangerComponent::Console::modeText(int id)
{
    static char const* const texts[] = { "(S)", "(F)", "(F.I)", "(F.B)", "(M.F)", "(FK)", "(FK.NI", "(F.B.T)", "(S.P)" };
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
    if (!Settings::getBool(Settings::Id::display_transposed_chord) && Settings::getBool(Settings::Id::transposition_to_output))
    {
        auto const r = chord.m_root.m_number - transposition % 12;
        if (r >= 0 && r <= 127)
            copy.m_root.m_number = r;
    }
    return copy;
}

int ArrangerComponent::Console::chordFontHeight(int areaHeight, std::function<int(int)> const& fits)
{
    auto const hi = areaHeight;
    auto lo = FONT_SEARCH_FLOOR;
    auto s = hi;
    for (;;)
    {
        if (fits(s) > 0)
        {
            if (s == hi)
                return hi;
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
    auto const m = std::min(w1, (w1 + t) * 0.5f);
    auto* seeker = Highlander<ChordSeeker>::instance();
    g.setColour(juce::Colour(MODE_COLOUR));
    g.setFont(font.boldened());
    g.drawText(modeText(seeker != nullptr ? seeker->mode() : -1),
        juce::Rectangle<float>(m, 0.0f, (w1 - m) - std::min(w1 - m, static_cast<float>(MODE_RIGHT_MARGIN)), h1 - std::min(h1, 2.0f)),
        juce::Justification::bottomRight, true);
    g.setFont(font);

    m_lastChordText.clear();
    m_lastAlternativeText.clear();
    if (AudioRenderer::m_currentlyRendering || m_chord.m_pScale == nullptr)
        return;
    auto* p = preset();
    auto const shown = displayedChord(m_chord, p != nullptr ? p->m_transposition : 0);
    juce::Rectangle<float> const chordArea(9.0f, 9.0f, std::max(std::max(w1 - 4.0f, 0.0f) - 2.0f * CHORD_INSET, 0.0f),
        std::max(body - 2.0f * CHORD_INSET, 0.0f));
    juce::String second;
    auto const main = shown.toUnicodeString(&second);
    m_lastChordText = main;
    m_lastAlternativeText = second;
    auto const size = chordFontHeight(static_cast<int>(chordArea.getHeight()),
        [&](int height)
        {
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
        g.drawText(main, chordArea, juce::Justification::topLeft, true);
        g.drawText(second, chordArea, juce::Justification::bottomRight, true);
    }
}

void ArrangerComponent::Console::paintSingleVertical(juce::Graphics& g, juce::Rectangle<int> const& area,
    juce::String const& caption, juce::String const& value, Borders const& borders)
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
    auto const v = inner.getHeight() - std::min(inner.getHeight(), F + 2.0f);
    g.setFont(juce::Font(v));
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    g.drawText(value, inner.withHeight(v), juce::Justification::centred, true);
}

std::optional<float> ArrangerComponent::Console::load()
{
    if (AudioRenderer::m_currentlyRendering || !m_blockTicks_S)
        return {};
    auto const ticks = m_blockTicks_S();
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
    if (!std::isfinite(value))
        return {};
    return value;
}

juce::Colour ArrangerComponent::Console::loadColour(float value)
{
    if (value > 0.9f)
        return juce::Colours::red;
    if (value > 0.7f)
        return juce::Colours::orange;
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

    auto const figure = load();
    if (figure.has_value())
    {
        g.setColour(loadColour(*figure));
        g.fillRect(juce::Rectangle<float>(x1, y1, std::max(w2 * *figure, 0.0f), h1));
    }
    auto const F = captionHeight();
    juce::Rectangle<float> caption(x1 + 1.0f, y1 + 1.0f, std::max(w2 - 2.0f, 0.0f), std::max(h1 - 2.0f, 0.0f));
    g.setFont(juce::Font(F));
    g.setColour(juce::Colour(CAPTION_COLOUR));
    g.drawText("AUDIO ENGINE", caption, juce::Justification::centredBottom, true);
    caption.removeFromBottom(std::min(caption.getHeight(), F));
    if (!figure.has_value())
        return;
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(caption.getHeight() * 0.9f));
    g.drawText(juce::String(static_cast<double>(*figure) * 100.0, 2, false) + "%", caption, juce::Justification::centred, true);
}

//==============================================================================
// Refresh and clicks

void ArrangerComponent::Console::timerCallback()
{
    using namespace arranger_console;
    auto* p = preset();
    if (p != nullptr)
    {
        if (!sameChord(p->m_chord, m_chord))
        {
            auto const* type = p->m_chord.m_pScale;
            auto const interval = type != nullptr && (type->m_id == INTERVAL_OCTAVE_ID || type->m_id == INTERVAL_FIFTH_ID);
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
    if (m_calls % ENGINE_REPAINT_TICKS == 0)
        cell(ENGINE).repaint();
}

void ArrangerComponent::Console::mouseUp(juce::MouseEvent const& e)
{
    auto* c = e.eventComponent;
    if (c == m_cells[CHORD].get())
    {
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
    delete Highlander<kormi::ui::PopUpWindow>::instance();
    new kormi::ui::PopUpWindow(pad, nullptr, true);
}
} // namespace vantelo::ui
