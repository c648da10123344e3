/*
 * Three helpers of the style editor page: one turns mixer changes into undo steps, one remembers a
 * copied track or section, and one rebuilds the mixer around an edit. The first two act on
 * pointers they don't own, so the copy memory listens for its source's destruction. The mixer
 * rebuild is tied to a scope: opening clears, closing fills again.
 */
#include "vantelo/ui/style/StyleEditorCompanions.h"

#include "kormi/ui/uiAudio.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/style/StyleTracksComponent.h"

#include <algorithm>

namespace vantelo::ui
{
void StyleEditorOperator::preChange(AudioSource* source, void const* field)
{
    // Changes to the current style itself take no step here; only those to its other sources go
    // on.
    if (source == nullptr || source == MidiEventsComponent::currentStyle().get())
        return;
    auto* history = UndoStyle::instance();
    // The property is recognised by the address of the field within this very source, so a field
    // of another source matches neither.
    bool const gain = field == source->addressOf(AudioSource::Property::gain);
    bool const pan = field == source->addressOf(AudioSource::Property::pan);
    if (!gain && !pan)
    {
        if (history != nullptr)
            history->snapshot();
        return;
    }
    if (!m_armed)
        return;
    // The snapshot holds the state before the gesture, own filter included.
    if (history != nullptr)
        history->snapshot();
    // During a fader drag the first change takes the snapshot and the following ones return above,
    // until mouseUp arms it again. One undo thus takes back the whole drag.
    m_armed = false;
    auto* track = dynamic_cast<Track*>(source);
    if (track == nullptr || dynamic_cast<Style*>(track->getAudioParent()) == nullptr)
        return;
    // The engine reads a variation's events through its parent's filter: the parent's is edited.
    auto* owner = track->m_pParentTrack != nullptr ? track->m_pParentTrack : track;
    MixerComponent::Source::clearStyleEvent(owner, gain ? VOLUME_EVENT : PAN_EVENT);
}

//==============================================================================

StyleEditorMemory::~StyleEditorMemory()
{
    if (m_pSource != nullptr)
        m_pSource->removeListener(this);
}

void StyleEditorMemory::remember(uint32_t kind, AudioSource* source, Style::Section* section)
{
    // Leaves the old source only when it really changes; copying again from the same source keeps
    // the registration.
    if (m_pSource != nullptr && m_pSource != source)
        m_pSource->removeListener(this);
    m_kind = kind;
    m_pSource = source;
    m_pSection = section;
    m_sectionSerial = section != nullptr ? section->m_serial : 0;
    if (m_pSource != nullptr)
        m_pSource->addListener(this); // joins only once
}

void StyleEditorMemory::copy(Style::Section* section)
{
    if (section == nullptr || section->m_pStyle == nullptr)
        return clear();
    // The style is the source listened to, since it is the one whose destruction takes the section
    // along.
    remember(SECTION, section->m_pStyle, section);
}

void StyleEditorMemory::copy(Track* track)
{
    if (track == nullptr)
        return clear();
    remember(TRACK, track, nullptr);
}

void StyleEditorMemory::clear()
{
    // Goes through remember so that the listener is also taken off the old source.
    remember(EMPTY, nullptr, nullptr);
}

Style::Section* StyleEditorMemory::pastableSection() const
{
    auto* style = dynamic_cast<Style*>(m_pSource);
    if (m_kind != SECTION || style == nullptr)
        return nullptr;
    // Found by serial, never by address: m_pSection may have been deleted and its
    // address taken by one of the sections that replaced it.
    for (auto* section : style->m_sections)
        if (section != nullptr && section->m_serial == m_sectionSerial)
            return section;
    return nullptr;
}

// Resetting m_pSource matters most: the destructor and the next remember would otherwise call
// removeListener on a destroyed source.
void StyleEditorMemory::sourceDestructed(AudioSource* source)
{
    if (source != m_pSource)
        return;
    m_kind = EMPTY;
    m_pSource = nullptr;
    m_pSection = nullptr;
    m_sectionSerial = 0;
}

//==============================================================================

ArrangerMixer* StyleEditorRebuildMixer::pageMixer()
{
    auto* page = StyleEditorComponent::instance();
    return page != nullptr ? dynamic_cast<ArrangerMixer*>(page->m_pMixer.get()) : nullptr;
}

// Centres the row when there is room to spare: 5 strips in a width of 1000 take 450 pixels from x
// = 275. At 450 or less, or with no strips, the row gets the whole area.
juce::Rectangle<int> StyleEditorRebuildMixer::stripRow(int width, int height, int strips)
{
    if (strips > 0 && width > STRIP_WIDTH * strips)
        return { (width - STRIP_WIDTH * strips) / 2, 0, STRIP_WIDTH * strips, height };
    return { 0, 0, width, height };
}

StyleEditorRebuildMixer::StyleEditorRebuildMixer()
{
    if (auto* repainter = kormi::ui::Leds::Repainter::instance())
        repainter->stopTimer();
    if (auto* mixer = pageMixer())
        mixer->clear();
}

StyleEditorRebuildMixer::~StyleEditorRebuildMixer()
{
    auto* page = StyleEditorComponent::instance();
    auto* mixer = pageMixer();
    // The copied shared pointer keeps the style alive until the rebuild is done.
    auto style = page != nullptr ? page->m_spEdited : nullptr;
    if (mixer == nullptr || style == nullptr)
        return;
    auto* tracks = StyleTracksComponent::instance();
    auto* op = tracks != nullptr ? tracks->mixerOperator() : nullptr;
    // Drops the tracks that have a parent track, so variations get no strip, while children that
    // aren't tracks pass.
    if (auto* group = mixer->addMasterSource(style.get(), op, [](AudioSource* child) {
            auto* track = dynamic_cast<Track*>(child);
            return track == nullptr || track->m_pParentTrack == nullptr;
        }))
        group->setFillColour(juce::Colour(STYLE_FILL));
    if (style->m_pOwnReturns != nullptr)
        if (auto* group = mixer->addMasterSource(style->m_pOwnReturns.get(), nullptr, nullptr))
            group->setFillColour(juce::Colour(RETURNS_FILL));
    // The filter refuses every child, so the engine adds its master and no strips for what it
    // contains.
    if (auto* engine = Highlander<AudioEngine>::instance())
        mixer->addMasterSource(engine, nullptr, [](AudioSource*) { return false; });
    mixer->masters().setFillColour(juce::Colour(MASTERS_FILL));
    mixer->setLastMasterGainColours(juce::Colours::indianred, juce::Colours::black);
    // Has to follow the last addMasterSource, because the row's width depends on the final strip
    // count.
    mixer->setStripArea(stripRow(mixer->getWidth(), mixer->getHeight(), mixer->stripCount()));
    mixer->resized();
    if (auto* repainter = kormi::ui::Leds::Repainter::instance())
        repainter->startTimer(LED_INTERVAL_MS);
}
} // namespace vantelo::ui
