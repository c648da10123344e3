/*
 * Lets the user read and set a source's volume, pan, solo and mute, with the volume also typed as
 * text in decibels. A typed text goes from the label's editor through parseVolume() to
 * applyVolume(), which takes the snapshot, blocks volume events in the track's filter and then
 * sets the gain. In the other direction updateUI() and updateGainLabel() copy the source's values
 * into the controls without notifying. The source can be null, so methods that read it test for
 * that first.
 */
#include "vantelo/ui/style/pages/PageInput.h"

#include "kormi/midi/Events.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include <cmath>

namespace vantelo::ui
{
TrackComponent::PageInput::PageInput(TrackComponent& header)
    : Page(header), m_gain(header.m_pSource, header.m_pParent->mixerOperator(), juce::Slider::LinearHorizontal,
                           juce::Slider::NoTextBox),
      m_solo(header.m_pSource, header.m_pParent->mixerOperator()),
      m_mute(header.m_pSource, header.m_pParent->mixerOperator()),
      m_pan(header.m_pSource, header.m_pParent->mixerOperator())
{
    auto* parent = owner();
    m_volume.setFont(juce::Font(13.0f));
    m_volume.setJustificationType(juce::Justification::centredLeft);
    m_volume.setColour(juce::Label::outlineColourId, juce::Colours::transparentWhite);
    m_volume.setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
    // The arguments are single click, double click and losing focus: editing starts on a double
    // click, and leaving the editor does not discard the text.
    m_volume.setEditable(false, true, false);
    m_volume.addListener(this);
    auto const colour = parent->getParentBackgroundColour().withMultipliedBrightness(0.8f);
    m_gain.setColours(colour, colour);
    m_gain.setScrollWheelEnabled(parent->isGainScrollWheelEnabled());
    if (auto* set = parent->audioSourceMultiSet())
    {
        m_gain.m_pMultiSet = set;
        m_mute.m_pMultiSet = set;
        m_pan.m_pMultiSet = set;
    }
    addAndMakeVisible(m_volume);
    addAndMakeVisible(m_gain);
    addAndMakeVisible(m_solo);
    addAndMakeVisible(m_mute);
    addAndMakeVisible(m_pan);
    if (parent->hasInputMoreButton())
    {
        m_more.onClick = [this] {
            if (auto* s = source())
                owner()->onClickInputMoreButton(s);
        };
        addAndMakeVisible(m_more);
    }
    updateGainLabel();
}

TrackComponent::PageInput::~PageInput()
{
    m_volume.removeListener(this);
}

float TrackComponent::PageInput::levelOf(float gain)
{
    // Written as a negation so that NaN ends at the floor too, along with zero and negative gains,
    // before the logarithm is taken.
    if (!(gain > 0.0f))
        return FLOOR_DB;
    // A gain of 0.5 gives 20 * log10(0.5), about -6.02, while a tiny gain such as 1e-9 would give
    // -180 and is raised to -144.5.
    return std::max(20.0f * std::log10(gain), FLOOR_DB);
}

juce::String TrackComponent::PageInput::volumeText(float gain)
{
    return "Volume: " + juce::String(levelOf(gain), 2) + "db";
}

void TrackComponent::PageInput::updateGainLabel()
{
    auto* s = source();
    m_volume.setText(volumeText(s != nullptr ? s->getGain() : 0.0f), juce::dontSendNotification);
}

// Scans sign, digits and one decimal point by hand, then converts just that stretch: "-6.5db"
// gives -6.5 and "1e1" gives 1, not 10. A text with no leading number, such as "Volume: -6" or a
// lone ".", gives nullopt.
std::optional<float> TrackComponent::PageInput::parseVolume(juce::String const& text)
{
    auto const rest = text.replace("db", "").trimStart();
    auto p = rest.getCharPointer();
    auto const start = p;
    if (*p == '-' || *p == '+')
        ++p;
    bool digits = false;
    while (juce::CharacterFunctions::isDigit(*p))
    {
        ++p;
        digits = true;
    }
    if (*p == '.')
    {
        ++p;
        while (juce::CharacterFunctions::isDigit(*p))
        {
            ++p;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    float const value = juce::String(start, p).getFloatValue();
    // -144.5 passes and 12 is refused. Values out of range are rejected, not clamped.
    if (!(value >= FLOOR_DB && value < MAX_DB))
        return std::nullopt;
    return value;
}

void TrackComponent::PageInput::switchOffKind(AudioSource* source, unsigned kind)
{
    auto* track = dynamic_cast<Track*>(source);
    auto* style = track != nullptr ? dynamic_cast<Style*>(track->getAudioParent()) : nullptr;
    if (style == nullptr)
        return;
    auto const* inForce =
        track->m_pParentTrack != nullptr ? track->m_pParentTrack->m_pEventsFilter.get() : track->m_pEventsFilter.get();
    auto const& applies = inForce != nullptr ? *inForce : style->m_eventsFilter;
    // When the kind is already blocked nothing is installed, so a track without a filter of its
    // own goes on using the style's.
    if (!applies.is(kind))
        return;
    // The change is made on a copy, because clearing the kind in the style's filter would affect
    // the style's other tracks as well.
    auto filter = std::make_unique<kormi::midi::EventsFilter>(
        track->m_pEventsFilter != nullptr ? *track->m_pEventsFilter : style->m_eventsFilter);
    filter->clear(kind);
    track->setEventsFilter(std::move(filter));
}

void TrackComponent::PageInput::applyVolume(float db)
{
    auto* s = source();
    if (s == nullptr)
        return;
    // The filter switch follows the snapshot, so that an undo brings the track's filter back too.
    owner()->snapshot();
    switchOffKind(s, (unsigned) kormi::midi::EventId::Volume);
    // The floor maps to a gain of exactly 0 instead of about 6e-8. Above it, 0 dB gives 1 and -6
    // dB gives about 0.501.
    float const gain = db <= FLOOR_DB ? 0.0f : std::pow(10.0f, db / 20.0f);
    s->setGain(gain, true);
}

void TrackComponent::PageInput::editorShown(juce::Label* label, juce::TextEditor& editor)
{
    if (label != &m_volume)
        return;
    auto* s = source();
    // Replaces the "Volume: " text, which parseVolume() would refuse, with the number and unit
    // alone. For "-6.02db" the highlight covers the first five characters, so typing replaces the
    // number and leaves the unit.
    auto const text = juce::String(levelOf(s != nullptr ? s->getGain() : 0.0f), 2) + "db";
    editor.setText(text, false);
    editor.setHighlightedRegion({ 0, std::max(text.length() - 2, 0) });
}

void TrackComponent::PageInput::editorHidden(juce::Label* label, juce::TextEditor& editor)
{
    if (label != &m_volume)
        return;
    // A refused text takes no snapshot and leaves gain and filter alone.
    if (auto const db = parseVolume(editor.getText()))
        applyVolume(*db);
    updateGainLabel();
}

void TrackComponent::PageInput::updateUI()
{
    auto* s = source();
    updateGainLabel();
    if (s != nullptr)
    {
        m_gain.setValue(s->getGain(), juce::dontSendNotification);
        // The knob works in hundredths: a pan of -0.5 is shown as -50.
        m_pan.setValue(s->getPan() * 100.0, juce::dontSendNotification);
        m_solo.setToggleState(s->isSoloed(), juce::dontSendNotification);
        m_mute.setToggleState(s->isMuted(), juce::dontSendNotification);
        m_gain.setEnabled(owner()->isGainEnabled(s));
        m_volume.setEnabled(owner()->isGainEnabled(s));
        m_pan.setEnabled(owner()->isPanEnabled(s));
    }
    repaint();
}

void TrackComponent::PageInput::rebindControls()
{
    auto* s = source();
    m_gain.setSource(s);
    m_pan.setSource(s);
    m_solo.setSource(s);
    m_mute.setSource(s);
}

void TrackComponent::PageInput::onSourceChanged()
{
    rebindControls();
}

// fn gets the page as its argument and should not capture it, since a posted call may run after
// the page is deleted; the weak reference is tested just before the call.
void TrackComponent::PageInput::onMessageThread(std::function<void(PageInput&)> fn)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        fn(*this);
        return;
    }
    juce::WeakReference<PageInput> weak(this);
    juce::MessageManager::callAsync([weak, fn = std::move(fn)] {
        if (auto* page = weak.get())
            fn(*page);
    });
}

void TrackComponent::PageInput::sourcePropertyChanged(AudioSource* s, void* property)
{
    // Compared with the source the fader is bound to, so a notification from any other source is
    // ignored.
    if (s != nullptr && s == m_gain.m_pSource && property == s->addressOf(AudioSource::Property::gain))
        onMessageThread([](PageInput& page) { page.updateGainLabel(); });
}

int TrackComponent::PageInput::topRow() const
{
    // A height of 100 gives 32 and a height of 20 gives 15; at 10 or less only the inset remains.
    return INSET + std::min(std::max(getHeight() - 10, 0), 27);
}

void TrackComponent::PageInput::resized()
{
    // At 150 by 120, y0 is 32 and r is 83: Mute is at x 125, Solo at 99, the pan knob at (118,
    // 50), and the fader at (10, 54) measuring 79 by 59.
    int const w = getWidth();
    int const h = getHeight();
    int const y0 = topRow();
    int const r = std::max(h - 10 - std::min(std::max(h - 10, 0), 27), 0);
    m_volume.setBounds(std::min(w, 18), std::min(h, 31), 100, 26);
    m_mute.setBounds(w - 25, y0, 22, 22);
    m_solo.setBounds(w - 51, y0, 22, 22);
    m_pan.setBounds(w - 32, y0 + std::min(r, 18), 36, 36);
    m_more.setBounds(m_solo.getX() + 3, m_pan.getY() + 7, 17, 22);
    m_gain.setBounds(std::min(w - 10, 5) + 5, y0 + std::min(r, 22), std::max(m_solo.getX() - 20, 0),
                     std::max(r - 24, 0));
}

void TrackComponent::PageInput::paint(juce::Graphics& g)
{
    g.fillAll(owner()->getParentBackgroundColour());
    // Derived from the bounds resized() gave Solo and the fader. The added 22 is the fader's
    // offset below the panel's top, so both end at the same height when there is room.
    auto const panel = juce::Rectangle<int>(INSET, topRow(), std::max(m_solo.getX() - 10, 0), m_gain.getHeight() + 22);
    g.setColour(owner()->getControlBackgroundColour());
    g.fillRect(panel);
    g.setColour(getLookAndFeel().findColour(juce::TextEditor::outlineColourId));
    g.drawRect(panel, 1);
}
} // namespace vantelo::ui
