/*
 * Draws one lane per track, either as note bars or as the waveforms of audio loop passes, and
 * stacks the lanes in a container. In loop mode, reports from the model lead to prepareAudioLoops,
 * which walks the style's sections and lets pushRegion turn each span into regions; paint then
 * only draws the stored regions. In note mode paint reads the track's events directly. Each region
 * accounts for one waveform use of its loop, so regions must be dropped through releaseRegions and
 * not by clearing the vector. Ticks become pixels by the same scale in laneWidth and paint, which
 * keeps lanes and contents aligned.
 */
#include "vantelo/ui/style/MidiEventsComponent.h"

#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <cmath>

namespace vantelo::ui
{
namespace
{
// Sections of these two kinds get no loop passes. The first value must stay equal to
// CLONE_EVENTS_BASE in CloneInfoComponent.cpp, which tests the same m_kind.
constexpr int SECTION_KIND_EVENTS_BASE = 99999;
constexpr int SECTION_KIND_RESERVED = 100000;
constexpr float LANE_SELECTED_BRIGHTNESS = 1.3f;
constexpr int LANE_NOTE_ROWS = 128;

// The play chord of the page's active document when it has one, else the style's own.
Chord const* laneChord(Style const& style)
{
    if (auto* page = StyleEditorComponent::instance())
        if (page->m_pActive != nullptr && page->m_pActive->m_playChord.isChord())
            return &page->m_pActive->m_playChord;
    // The pointer refers into the style, so the caller must hold the style while using it;
    // prepareAudioLoops does so with its shared pointer.
    return &style.m_chord;
}
} // namespace

MidiEventsComponent::MidiEventsComponent()
{
    if (auto* history = UndoStyle::instance())
        history->addListener(this);
}

MidiEventsComponent::~MidiEventsComponent()
{
    *m_alive = false;
    // The timer and both listeners go before the regions, so that no report can start a rebuild of
    // what is being released. The model is a plain pointer used here, so it must outlive the lane
    // or be unbound first with setAudioLoops(nullptr).
    stopTimer();
    if (auto* history = UndoStyle::instance())
        history->removeListener(this);
    if (m_pModel != nullptr)
        m_pModel->removeListener(this);
    releaseRegions();
}

// Returned as a shared pointer so that the style stays alive while the caller works on it, even if
// the arranger switches presets.
std::shared_ptr<Style> MidiEventsComponent::currentStyle()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    return preset != nullptr ? preset->m_pStyle : nullptr;
}

int MidiEventsComponent::laneWidth()
{
    auto const style = currentStyle();
    if (style == nullptr || style->m_ppq == 0)
        return 0;
    // With 480 ticks a quarter and an end tick of 7680, that is 16 quarters or 1024 pixels.
    return (int) (PIXELS_PER_QUARTER * (double) style->endTick() / (double) style->m_ppq);
}

void MidiEventsComponent::onSnapshot(Style*)
{
    kormi::ui::safeRepaint(this);
}
void MidiEventsComponent::onPerform(Style*)
{
    kormi::ui::safeRepaint(this);
}

void MidiEventsComponent::propertyChanged(aloop::Model::Loop* loop, void* property)
{
    // A finished waveform load only repaints; any other change of a loop rebuilds.
    bool const rebuild = loop != nullptr && property != loop->m_thumbnail.get();
    // The posted call may run after the lane is gone. m_alive dies with the lane, so the weak
    // pointer then reports expired; a captured shared pointer would keep the flag alive and defeat
    // the test. The loop itself is not captured, which is why rebuild is worked out beforehand.
    std::weak_ptr<bool> alive = m_alive;
    kormi::ui::safeCallbackOnMessageThread(this, [this, alive, rebuild] {
        if (alive.expired())
            return;
        if (rebuild)
            prepareAudioLoops();
        repaint();
    });
}

void MidiEventsComponent::propertyChanged(aloop::Model*, void*)
{
    std::weak_ptr<bool> alive = m_alive;
    kormi::ui::safeCallbackOnMessageThread(this, [this, alive] {
        if (alive.expired())
            return;
        prepareAudioLoops();
        repaint();
    });
}

void MidiEventsComponent::onLoopPointsChanged(aloop::Model::Loop*, juce::AudioPlayHead::LoopPoints const&)
{
    // Audio thread, inside the model's mutex: note it; the lane's timer rebuilds.
    m_loopPointsPending.store(true, std::memory_order_release);
}

void MidiEventsComponent::timerCallback()
{
    // The flag is cleared before the rebuild, so a change arriving during it sets the flag again
    // and is handled on the next tick. Several changes within one 50 ms period cost a single
    // rebuild.
    if (!m_loopPointsPending.exchange(false, std::memory_order_acq_rel))
        return;
    prepareAudioLoops();
    repaint();
}

void MidiEventsComponent::setAudioLoops(aloop::Model* model)
{
    // Leaving the old model first also makes it harmless to bind the same model again, as the lane
    // is then not registered twice.
    if (m_pModel != nullptr)
        m_pModel->removeListener(this);
    m_pModel = model;
    if (m_pModel == nullptr)
    {
        stopTimer();
        return;
    }
    // Listening starts before the build, so a change made while the passes are being built is
    // still reported.
    m_pModel->addListener(this);
    startTimer(LOOP_POINTS_POLL_MS);
    prepareAudioLoops();
    repaint();
}

void MidiEventsComponent::updateAudioLoops()
{
    if (m_pModel == nullptr)
        return;
    prepareAudioLoops();
    repaint();
}

void MidiEventsComponent::releaseRegions()
{
    for (auto& region : m_regions)
    {
        auto& loop = *region.loop;
        // Several regions, also of other lanes, can share one loop, so the thumbnail is cleared
        // only when the last use goes. A loop drawn as three passes here counts down by three.
        if (loop.m_waveformRequests > 0 && --loop.m_waveformRequests == 0 && loop.m_thumbnail != nullptr)
            loop.m_thumbnail->clear();
    }
    m_regions.clear();
}

// Starts from nothing each time: without a style, model or track the lane ends up with no passes.
// By-note mode makes one span per note; otherwise each section is one span, looked up with no keys
// held.
void MidiEventsComponent::prepareAudioLoops()
{
    releaseRegions();
    m_held.reset();
    auto const style = currentStyle();
    if (style == nullptr || m_pModel == nullptr || m_pTrack == nullptr)
        return;
    auto const* chord = laneChord(*style);
    int const ppq = (int) style->m_ppq;
    bool const byNote = (m_pModel->m_mode & aloop::Model::ByNote) != 0;
    auto const& events = m_pTrack->m_events;
    size_t eventIndex = 0;
    for (auto const* section : style->m_sections)
    {
        if (section->m_kind == SECTION_KIND_EVENTS_BASE || section->m_kind == SECTION_KIND_RESERVED)
            continue;
        if (!byNote)
        {
            pushRegion(section->m_start, section->m_end, section->m_start, ppq, chord);
            continue;
        }
        // The index runs on across sections instead of restarting, so each note is used at most
        // once; this relies on events and sections being in tick order. With sections ending at
        // 1920 and 3840, a note at exactly 1920 falls to the second.
        for (; eventIndex < events.size() && events[eventIndex]->tick() < (double) section->m_end; ++eventIndex)
        {
            auto const* on = events[eventIndex];
            // Passing false makes JUCE treat a note-on of velocity 0 as a note-off.
            if (!on->m_message.isNoteOn(false))
                continue;
            // A note-on without its note-off (the model keeps them paired) is passed over.
            if (on->m_pMatched == nullptr)
                continue;
            // The key is held just for the lookup in pushRegion and let go again right after, so
            // overlapping notes are each looked up alone.
            m_held.set(on->m_message, -1, nullptr);
            pushRegion((unsigned) on->tick(), (unsigned) on->m_pMatched->tick(), section->m_start, ppq, chord);
            m_held.set(on->m_pMatched->m_message, -1, nullptr);
        }
    }
}

// Uses the loop's own tempo, not one of the style. At 120 bpm, 480 ticks a quarter and 96000
// samples at 48 kHz, a pass is 2 s or 1920 ticks. A span from 0 to 4800 then gives regions at 0,
// 1920 and 3840, the last cut to 960 ticks. m_held must already contain the keys to look up.
void MidiEventsComponent::pushRegion(unsigned start, unsigned end, unsigned sectionStart, int ticksPerQuarter,
                                     Chord const* chord)
{
    if (m_pModel == nullptr || ticksPerQuarter <= 0 || end <= start)
        return;
    auto loop = m_pModel->get(m_held, chord, nullptr);
    if (loop == nullptr || loop->getReader() == nullptr)
        return;
    double const tempo = loop->getReader()->m_tempo.load();
    double const rate = loop->getReader()->sampleRate;
    auto const samples = loop->getLengthInSamples();
    // A loop without tempo, rate or length has no pass to draw (and would never fill the span).
    if (!(tempo > 0.0) || !std::isfinite(tempo) || !(rate > 0.0) || samples <= 0)
        return;
    double const q = (double) ticksPerQuarter;
    double const spb = 60.0 / tempo;
    double const span = ((double) end / q) * spb - ((double) start / q) * spb;
    if (span <= 0.0)
        return;
    double const pass = (double) samples / rate;
    auto const passTicks = (uint32_t) std::llround(pass * q / spb);
    // A pass of less than half a tick rounds to 0 and would only give regions of no length.
    if (passTicks == 0)
        return;

    AudioLoopRegion first;
    first.start = start;
    first.length = std::min<uint32_t>(passTicks, end - start);
    // Unless a retrigger restarts the loop, the audio starts as far into the file as the span lies
    // into its section: at 120 bpm and 480 ticks a quarter, a note 480 ticks after the section
    // start begins 0.5 s in.
    double const offset =
        (loop->m_flags & aloop::Model::RetriggerRestarts) != 0 ? 0.0 : (double) start - (double) sectionStart;
    first.audioStart = offset / q * spb;
    first.audioLength = (double) first.length / q * spb;
    first.colour = kormi::ui::Constants::Color::MIDI_EDITOR_NOTE_EVENT;
    first.loop = loop;
    loop->prepareWaveform();
    m_regions.push_back(first);

    // Time left is counted in seconds but positions in whole ticks, so rounding can bring a repeat
    // to the end of the span while a little time remains. The break catches that, as end -
    // repeat.start would otherwise wrap around, being unsigned. Repeats play from the beginning of
    // the file, with audioStart left at 0.
    for (double remaining = span - pass; remaining > 0.0; remaining -= pass)
    {
        // This reference is last read before push_back, which may move the vector's storage.
        auto const& previous = m_regions.back();
        AudioLoopRegion repeat;
        repeat.start = previous.start + previous.length;
        if (repeat.start >= end)
            break;
        repeat.length = std::min<uint32_t>(passTicks, end - repeat.start);
        repeat.audioLength = (double) repeat.length / q * spb;
        repeat.colour = kormi::ui::Constants::Color::MIDI_EDITOR_BLACK_NOTES;
        repeat.loop = loop;
        loop->prepareWaveform();
        m_regions.push_back(repeat);
    }
}

void MidiEventsComponent::paint(juce::Graphics& g)
{
    auto background = kormi::ui::Constants::Color::MIDI_EDITOR_WHITE_NOTES;
    if (m_selected)
        background = background.withMultipliedBrightness(LANE_SELECTED_BRIGHTNESS);
    else if (m_pTrack != nullptr)
    {
        // A variation is shown greyed according to its parent track's state, not its own.
        AudioSource const* heard = m_pTrack->m_pParentTrack != nullptr ? m_pTrack->m_pParentTrack : m_pTrack;
        if (!heard->isAlive(true))
            background = juce::Colours::darkgrey;
    }
    g.fillAll(background);
    if (m_pTrack == nullptr)
        return;

    auto colour = kormi::ui::Constants::Color::MIDI_EDITOR_NOTE_EVENT;
    if (m_selected)
        colour = colour.withMultipliedBrightness(LANE_SELECTED_BRIGHTNESS);
    auto const style = currentStyle();
    // The default resolution keeps the divisions below valid when there is no style or its
    // resolution is 0.
    double const q = style != nullptr && style->m_ppq > 0 ? (double) style->m_ppq : (double) Style::DEFAULT_PPQ;
    double const s = PIXELS_PER_QUARTER;
    int const h = getHeight();

    if (m_pModel != nullptr)
    {
        for (auto const& region : m_regions)
        {
            auto* thumbnail = region.loop->m_thumbnail.get();
            if (thumbnail == nullptr)
                continue;
            // Both edges are computed from absolute ticks, so a repeat starts on the very pixel
            // where the previous pass ends, with no gap from rounding a width.
            int const x1 = (int) (s * region.start / q);
            int const x2 = (int) (s * (region.start + region.length) / q);
            g.setColour(region.colour);
            thumbnail->drawChannels(g, { x1, 0, x2 - x1, h }, region.audioStart, region.audioStart + region.audioLength,
                                    1.0f);
        }
        // A lane bound to a model never draws notes, even when it has no passes.
        return;
    }

    g.setColour(colour);
    // The 128 pitches share the full height, with pitch 0 at the bottom edge and 127 at the top.
    float const row = (float) h / (float) LANE_NOTE_ROWS;
    for (auto const* event : m_pTrack->m_events)
    {
        if (!event->m_message.isNoteOn(false) || event->m_pMatched == nullptr)
            continue;
        auto const t0 = (double) (uint32_t) event->tick();
        auto const t1 = (double) (uint32_t) event->m_pMatched->tick();
        int const pitch = event->m_message.getNoteNumber();
        g.fillRect(juce::Rectangle<float>((float) (s * t0 / q), (float) h - (float) (pitch + 1) * row,
                                          (float) (s * (t1 - t0) / q), row));
    }
}

//==============================================================================

MidiEventsContainerComponent::MidiEventsContainerComponent() = default;
MidiEventsContainerComponent::~MidiEventsContainerComponent() = default;

// Reads the width the first lane really has, so resized() must have run for the result to be
// current.
int MidiEventsContainerComponent::getFixedWidth() const
{
    return m_lanes.empty() ? 0 : m_lanes.front()->getWidth() + 14;
}

int MidiEventsContainerComponent::getFixedHeight() const
{
    return m_margin + MidiEventsComponent::GAP + MidiEventsComponent::PITCH * (int) m_lanes.size();
}

void MidiEventsContainerComponent::resized()
{
    // Lanes keep their full height; only the step is limited by the space left. In a container 200
    // pixels high, four lanes start at 0, 142, 200 and 200, the last two beyond the visible area.
    int y = 0, rest = getHeight();
    int const width = MidiEventsComponent::laneWidth();
    for (auto* lane : m_lanes)
    {
        lane->setBounds(0, y, width, MidiEventsComponent::HEIGHT);
        int const step = std::min(rest, MidiEventsComponent::PITCH);
        y += step;
        rest -= step;
    }
}

void MidiEventsContainerComponent::relayout()
{
    // The lanes are sized first because getFixedWidth depends on them; the scroll view's layout
    // comes after.
    resized();
    if (m_pScrollable != nullptr)
        m_pScrollable->resized();
}

void MidiEventsContainerComponent::insertLane(MidiEventsComponent* lane, int index)
{
    if (index < 0 || index > (int) m_lanes.size())
        m_lanes.push_back(lane);
    else
        m_lanes.insert(m_lanes.begin() + index, lane);
    addAndMakeVisible(lane);
    relayout();
}

// Must be called before a lane is deleted, since m_lanes holds plain pointers that are not cleared
// by themselves. The lane is not deleted here, and the ones below it move up.
void MidiEventsContainerComponent::removeLane(MidiEventsComponent* lane)
{
    std::erase(m_lanes, lane);
    removeChildComponent(lane);
    relayout();
}
} // namespace vantelo::ui
