/*
 * Draws the information strip and the timeline, which is a ruler above scrolling lanes with the
 * play cursor over both. No style is kept here: the helpers ask the arranger for the current one
 * at each call, so each user has to cope with null. Positions come from ticks through one
 * pixels-per-tick factor, built on the zoom that timelineZoom also hands out. The strip remembers
 * the time signature it last drew, which lets the playback code ask whether a repaint is due.
 */
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

namespace vantelo::ui
{
namespace
{
constexpr juce::uint32 INFO_TOP_LEFT = 0xFF031424;
constexpr juce::uint32 INFO_BOTTOM_RIGHT = 0xFF30415D;
constexpr float INFO_CORNER = 5.0f;
constexpr float INFO_FONT_HEIGHT = 11.0f; // three lines in the 33-pixel strip
constexpr int INFO_TEXT_LEFT = 8;
constexpr int TIMELINE_TRACK_PITCH = 142; // 135 pixels a track and a gap of 7
constexpr int TIMELINE_TRACK_HEIGHT = 135;
// The timeline's horizontal zoom: the ruler and the lanes share it, nothing changes it yet.
float const TIMELINE_ZOOM = 1.0f;

// The pointer is borrowed from the preset: use it within the call and do not keep it, since the
// arranger's style can change.
Style const* timelineStyle()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle.get() : nullptr;
}

// The end tick of the style's last section (of its echo when it has one).
unsigned int timelineEndTick(Style const& style)
{
    // Only the last section is looked at, which relies on the list being in time order. If it ends
    // at tick 7680 and its echo at 9600, the result is 9600.
    if (style.m_sections.empty())
        return 0;
    auto const* last = style.m_sections.back();
    auto const* echo = last->m_pEcho.get();
    return echo != nullptr ? std::max(last->m_end, echo->m_end) : last->m_end;
}

// A quarter note is m_ppq ticks long, so at 480 a section of 960 ticks is two quarters wide. The
// lower bound of 1 avoids a division by zero.
float timelinePixelsPerTick(Style const& style)
{
    return TIMELINE_ZOOM * TimelineCursor::PIXELS_PER_QUARTER / (float) std::max(1u, style.m_ppq);
}

// Until the tracks come: one empty lane per track of the current style, the bars marked.
class TimelineStandInLanes : public kormi::ui::ScrollableComponent::Child
{
public:
    int getFixedWidth() const override
    {
        auto const* style = timelineStyle();
        return style != nullptr ? (int) (timelinePixelsPerTick(*style) * (float) timelineEndTick(*style)) : 0;
    }
    int getFixedHeight() const override
    {
        auto const* style = timelineStyle();
        int const tracks = style != nullptr ? (int) style->m_tracks.size() : 0;
        // Each track adds a full pitch, including the gap after the last one: 3 tracks give the
        // margin plus 426 pixels.
        return tracks > 0 ? StyleEditorComponent::Timeline::LANES_MARGIN + tracks * TIMELINE_TRACK_PITCH : 0;
    }
    void paint(juce::Graphics& g) override
    {
        auto const* style = timelineStyle();
        if (style == nullptr)
            return;
        int const top = StyleEditorComponent::Timeline::LANES_MARGIN;
        g.setColour(kormi::ui::Constants::Color::TRACK_BACKGROUND);
        // Track 2 starts 2 * 142 = 284 pixels below the margin and is 135 high, so 7 pixels of
        // background remain before track 3.
        for (size_t i = 0; i < style->m_tracks.size(); ++i)
            g.fillRect(0, top + (int) i * TIMELINE_TRACK_PITCH, getWidth(), TIMELINE_TRACK_HEIGHT);
        float const perTick = timelinePixelsPerTick(*style);
        g.setColour(juce::Colours::white.withAlpha(0.12f));
        // A line one pixel wide at each section's start tick, over the full height and on top of
        // the lanes.
        for (auto const* section : style->m_sections)
            g.fillRect(juce::Rectangle<float>(perTick * (float) section->m_start, 0.0f, 1.0f, (float) getHeight()));
    }
};
} // namespace

// ---- Information strip ------------------------------------------------------------------

StyleEditorComponent::Info::Info()
{
    setName("Info");
    // Clicks pass through the strip to the component behind it; the second argument says the same
    // for its children.
    setInterceptsMouseClicks(false, false);
}

namespace
{
// The defaults are what the strip shows without an engine: tempo 0 and 4/4.
struct InfoReading
{
    int tempo = 0;
    int numerator = 4;
    int denominator = 4;
};

InfoReading infoReading()
{
    InfoReading reading;
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || arranger->m_pEngine == nullptr)
        return reading;
    // Held for the whole reading, so that tempo and signature belong to the same moment.
    AudioSource::AudioBlock::Lock lock(true);
    auto const& position = arranger->m_pEngine->m_position;
    // If the position has no tempo, the preset's is taken, or 120 without a preset. A missing
    // signature leaves 4/4.
    reading.tempo =
        (int) position.getBpm().orFallback(arranger->preset() != nullptr ? arranger->preset()->m_tempo : 120);
    if (auto const signature = position.getTimeSignature())
    {
        reading.numerator = signature->numerator;
        reading.denominator = signature->denominator;
    }
    return reading;
}
} // namespace

// Only compares. The answer stays true until lines() has stored the new signature, which happens
// on the next paint.
bool StyleEditorComponent::Info::timeSignatureChanged() const
{
    auto const reading = infoReading();
    return (unsigned int) reading.numerator != m_numerator || (unsigned int) reading.denominator != m_denominator;
}

// Besides building the text, this records the signature for timeSignatureChanged. Without a style
// it returns an empty list and leaves the record as it was.
juce::StringArray StyleEditorComponent::Info::lines()
{
    auto const* style = timelineStyle();
    if (style == nullptr)
        return {};
    juce::String chord = "R.Chord: " + style->m_chord.toString();
    auto* page = StyleEditorComponent::instance();
    if (page != nullptr && page->m_pActive != nullptr && page->m_pActive->m_playChord.isChord())
        chord << ", P.Chord: " << page->m_pActive->m_playChord.toString();
    auto const reading = infoReading();
    // Negative values become 0 before the cast, because -1 would turn into a huge unsigned number.
    // A 0 in either part is shown as "-".
    m_numerator = (unsigned int) std::max(0, reading.numerator);
    m_denominator = (unsigned int) std::max(0, reading.denominator);
    juce::String const signature = m_numerator == 0 || m_denominator == 0
                                       ? juce::String("-")
                                       : juce::String(m_numerator) + "/" + juce::String(m_denominator);
    return { chord, "Tempo: " + juce::String(reading.tempo), "Time Signature: " + signature };
}

void StyleEditorComponent::Info::paint(juce::Graphics& g)
{
    float const w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(INFO_TOP_LEFT), 0.0f, 0.0f, juce::Colour(INFO_BOTTOM_RIGHT), w, h, false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, INFO_CORNER);
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    g.drawRoundedRectangle(0.0f, 0.0f, w, h, INFO_CORNER, 1.0f);

    auto const text = lines();
    // There are either three lines or none. With none, just the background and outline are drawn.
    if (text.size() < 3)
        return;
    g.setColour(juce::Colours::greenyellow);
    g.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), INFO_FONT_HEIGHT, juce::Font::plain));
    // Both trims are limited to the strip's size: at a height of 1 the vertical trim is 1 / 2 = 0,
    // so the area cannot turn negative.
    auto const area =
        getLocalBounds().withTrimmedLeft(std::min(getWidth(), INFO_TEXT_LEFT)).reduced(0, std::min(getHeight() / 2, 1));
    g.drawText(text[0], area, juce::Justification::topLeft, true);
    g.drawText(text[1], area, juce::Justification::centredLeft, true);
    g.drawText(text[2], area, juce::Justification::bottomLeft, true);
}

// ---- Timeline ---------------------------------------------------------------------------

float const* StyleEditorComponent::Timeline::timelineZoom() const
{
    return &TIMELINE_ZOOM;
}

StyleEditorComponent::Timeline::Timeline(MidiEditorComponent::Context& context) : TimelineCursor(this)
{
    setName("Timeline");
    // The ruler must exist before setLanes, which ends in resized(), and that uses the ruler
    // without a test.
    m_pRuler = std::make_unique<MidiEditorComponent::Upper>(*this, context);
    m_pRuler->m_relayout = [this] { relayout(); };
    addAndMakeVisible(*m_pRuler);
    setLanes(new TimelineStandInLanes());
}

StyleEditorComponent::Timeline::~Timeline()
{
    // Undoes the two registrations made in setLanes while the scroll view still exists.
    if (m_pScroll != nullptr)
    {
        m_pScroll->removeListener(this);
        m_pScroll->removeMouseListener(this);
    }
}

void StyleEditorComponent::Timeline::setLanes(kormi::ui::ScrollableComponent::Child* lanes)
{
    // The old view lets go of this listener before the assignment below destroys it.
    if (m_pScroll != nullptr)
    {
        m_pScroll->removeListener(this);
        m_pScroll->removeMouseListener(this);
    }
    m_pScroll = std::make_unique<kormi::ui::ScrollableComponent>(lanes);
    m_pScroll->addListener(this);
    // With true the timeline also hears clicks on components nested in the view, which mouseDown
    // needs to tell lanes from empty ground.
    m_pScroll->addMouseListener(this, true);
    addAndMakeVisible(*m_pScroll);
    // The new view has no bounds until this places it.
    resized();
}

void StyleEditorComponent::Timeline::relayout()
{
    if (m_pScroll != nullptr)
        m_pScroll->resized();
    repaint();
}

// The area without the scroll bars. A bar takes space only if it is both enabled in the viewport
// and visible now, as it can be enabled but not needed.
juce::Rectangle<int> StyleEditorComponent::Timeline::timelineRect()
{
    auto r = getLocalBounds();
    if (m_pScroll != nullptr)
    {
        auto& viewport = m_pScroll->getViewport();
        if (viewport.isVerticalScrollBarShown() && viewport.getVerticalScrollBar().isVisible())
            r.removeFromRight(viewport.getScrollBarThickness());
        if (viewport.isHorizontalScrollBarShown() && viewport.getHorizontalScrollBar().isVisible())
            r.removeFromBottom(viewport.getScrollBarThickness());
    }
    return r;
}

void StyleEditorComponent::Timeline::resized()
{
    m_pRuler->setBounds(0, 0, getWidth(), RULER_HEIGHT);
    // When the timeline is lower than LANES_TOP, the lanes start at its bottom edge with height 0
    // instead of a negative one.
    int const y = std::min(getHeight(), LANES_TOP);
    if (m_pScroll != nullptr)
        m_pScroll->setBounds(0, y, getWidth(), getHeight() - y);
}

void StyleEditorComponent::Timeline::onVisibleAreaChanged(juce::Rectangle<int> const&)
{
    // The timeline itself paints the cursor, so scrolling the lanes has to repaint it along with
    // the ruler.
    repaint();
    m_pRuler->repaint();
}

// Runs after the children are painted, which puts the cursor above the ruler and the lanes.
void StyleEditorComponent::Timeline::paintOverChildren(juce::Graphics& g)
{
    if (timelineStyle() != nullptr)
        paintCursor(g);
}

void StyleEditorComponent::Timeline::mouseDown(juce::MouseEvent const& e)
{
    auto* origin = e.originalComponent;
    // The scroll view's content is empty ground around the lanes; a component inside it is a lane.
    auto* content = m_pScroll != nullptr ? m_pScroll->getChild() : nullptr;
    // isParentOf holds at any depth, so a click on a control inside a lane counts as a click on
    // that lane.
    if (content != nullptr && origin != content && content->isParentOf(origin))
        return; // a track lane
    // Walks up from the clicked component, because the click may land on a button inside a scroll
    // bar. It stops at the timeline, beyond which no scroll bar is its own.
    for (auto* c = origin; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<juce::ScrollBar*>(c) != nullptr)
            return;
    if (m_onEmptyClick)
        m_onEmptyClick();
}
} // namespace vantelo::ui
