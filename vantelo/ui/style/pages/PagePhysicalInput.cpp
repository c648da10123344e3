/*
 * Lets the user pick which channels of the audio device a source records, one channel or an
 * adjacent pair. The menu encodes the choice in the item id, and onSelectInput decodes it and sets
 * the source's channels. The caption is not set there: the source's change notice reaches
 * sourcePropertyChanged, which refreshes the page on the message thread. A channel of -1 means
 * none, on either side.
 */
#include "vantelo/ui/style/pages/PagePhysicalInput.h"

#include "vantelo/ui/main/ViewServices.h"

namespace vantelo::ui
{
TrackComponent::PagePhysicalInput::PagePhysicalInput(TrackComponent& header) : PageInput(header)
{
    m_input.m_fontHeight = 13.0f;
    m_input.m_backgroundColour = owner()->getControlBackgroundColour();
    m_input.m_menuProvider = [this] { return getInputMenu(); };
    m_input.m_onResult = [this](int id) { onSelectInput(id); };
    addAndMakeVisible(m_input, 0);
    updateUI();
}

void TrackComponent::PagePhysicalInput::resized()
{
    PageInput::resized();
    m_input.setBounds(INSET, INSET, std::max(getWidth() - 10, 0) + 1, ROW);
}

void TrackComponent::PagePhysicalInput::onSourceChanged()
{
    rebindControls();
    updateUI();
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PagePhysicalInput::getInputMenu() const
{
    return getInputMenuStatic(m_header.m_pSource, ViewServices::of(this).audioDevice());
}

// With active channels 0, 1 and 3, the mono ids are 1, 2 and 4, and the one stereo id is 2048 for
// the pair 0 and 1. Without a device or active channels, a disabled line gives the reason, and
// "Clear" still works for a source that has an input.
std::shared_ptr<juce::PopupMenu> TrackComponent::PagePhysicalInput::getInputMenuStatic(AudioSource* source,
                                                                                       juce::AudioIODevice* device)
{
    auto menu = std::make_shared<juce::PopupMenu>();
    bool const hasInput = source != nullptr && source->getInputChannel(0) != -1;
    if (device == nullptr)
    {
        menu->addItem(EXPLANATION, "(No Audio Device)", false);
        menu->addItem(CLEAR, "Clear", hasInput);
        return menu;
    }
    auto const active = device->getActiveInputChannels();
    if (active.isZero())
    {
        menu->addItem(EXPLANATION, "(Not Active Input Channels)", false);
        menu->addItem(CLEAR, "Clear", hasInput);
        return menu;
    }
    juce::PopupMenu mono, stereo;
    for (int c = 0; c <= active.getHighestBit(); ++c)
    {
        if (!active[c])
            continue;
        auto const label = MixerComponent::AltController::Physical::label(*device, c);
        mono.addItem(c + 1, label);
        // For the highest channel this asks for a bit past the end, which BigInteger answers with
        // false, so no pair is offered there.
        if (active[c + 1])
            stereo.addItem(STEREO + c, label + " | " + MixerComponent::AltController::Physical::label(*device, c + 1));
    }
    menu->addSubMenu("Mono", mono);
    menu->addSubMenu("Stereo", stereo);
    menu->addSeparator();
    menu->addItem(CLEAR, "Clear", hasInput);
    return menu;
}

void TrackComponent::PagePhysicalInput::onSelectInput(int id)
{
    auto* s = source();
    if (s == nullptr || id == 0 || id == EXPLANATION)
        return;
    // CLEAR must be tested before the mono range, because -1 is also below STEREO. After that, id
    // 4 selects channel 3 alone, and 2049 selects channels 1 and 2.
    if (id == CLEAR)
        s->setInputChannels(-1, -1);
    else if (id < STEREO)
        s->setInputChannels(id - 1, -1);
    else
        s->setInputChannels(id - STEREO, id - STEREO + 1);
}

void TrackComponent::PagePhysicalInput::updateUI()
{
    PageInput::updateUI();
    auto* s = source();
    int const left = s != nullptr ? s->getInputChannel(0) : -1;
    if (left == -1)
    {
        m_input.setText(NO_CHANNEL_TEXT, false);
        return;
    }
    auto* device = ViewServices::of(this).audioDevice();
    if (device == nullptr)
    {
        m_input.setText("(No Audio Device)", false);
        return;
    }
    auto const active = device->getActiveInputChannels();
    int const right = s->getInputChannel(1);
    // The chosen channels are shown even when the device no longer has them active; one inactive
    // channel of a pair is enough to mark the text.
    bool missing = !active[left];
    auto text = MixerComponent::AltController::Physical::label(*device, left);
    if (right != -1)
    {
        missing = missing || !active[right];
        text << " | " << MixerComponent::AltController::Physical::label(*device, right);
    }
    m_input.setText(text, missing);
}

void TrackComponent::PagePhysicalInput::sourcePropertyChanged(AudioSource* s, void* property)
{
    PageInput::sourcePropertyChanged(s, property);
    // The notice counts only for the source the gain control is bound to. The call goes through
    // PageInput, but updateUI is virtual, so this page's version runs.
    if (s != nullptr && s == m_gain.m_pSource && property == s->addressOf(AudioSource::Property::inputChannels))
        onMessageThread([](PageInput& page) { page.updateUI(); });
}
} // namespace vantelo::ui
