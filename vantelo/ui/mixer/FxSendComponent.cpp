/*
 * Keeps a row of knobs and links in step with a source's sends, in both directions. reset stores
 * two raw pointers and refreshes; after that bus() looks the bus up again on each call, so column
 * i stands for whatever child i of the container is at that moment. Changes in the model arrive
 * through sourcePropertyChanged and end in updateUI or a new link text, while a knob movement
 * leaves through sliderValueChanged.
 */
#include "vantelo/ui/mixer/FxSendComponent.h"

#include "kormi/ui/uidef.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/ui/mixer/MixerComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace fx_send
{
/** Runs fn on the message thread while the panel lives: at once there, else posted. */
void onMessageThread(FxSendComponent* panel, std::function<void(FxSendComponent&)> fn)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        fn(*panel);
        return;
    }
    // The SafePointer turns null once the panel is deleted, so work that arrives late does
    // nothing, where the raw pointer would dangle.
    juce::Component::SafePointer<FxSendComponent> safe(panel);
    juce::MessageManager::callAsync([safe, fn = std::move(fn)] {
        if (auto* p = safe.getComponent())
            fn(*p);
    });
}
} // namespace fx_send
} // namespace

FxSendComponent::FxSendComponent(AudioSource* source, AudioSource::Returns* returns)
{
    for (int i = 0; i < BUSES; ++i)
    {
        auto& knob = m_knobs[(size_t) i];
        knob = std::make_unique<kormi::ui::KnobGain>(juce::Slider::TextBoxBelow, KNOB_STYLE);
        knob->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentWhite);
        knob->m_lookAndFeel->m_labelFont = std::make_unique<juce::Font>(FONT_HEIGHT);
        knob->addListener(this);
        addAndMakeVisible(m_links[(size_t) i]);
        addAndMakeVisible(*knob);
        m_links[(size_t) i].onClick = [this, i] { openBus(i); };
    }
    // This comes after the loop because refreshAll dereferences every knob.
    reset(source, returns);
}

FxSendComponent::~FxSendComponent()
{
    for (auto& knob : m_knobs)
        knob->removeListener(this);
}

AudioSource::Return* FxSendComponent::bus(int i) const
{
    if (m_pReturns == nullptr || i < 0)
        return nullptr;
    auto const& children = m_pReturns->getChildren();
    // A child that is not a Return gives null too, so its column hides just like one past the end:
    // with two children, bus(2) and bus(3) are null.
    return i < (int) children.size() ? dynamic_cast<AudioSource::Return*>(children[(size_t) i]) : nullptr;
}

void FxSendComponent::reset(AudioSource* source, AudioSource::Returns* returns)
{
    fx_send::onMessageThread(this, [source, returns](FxSendComponent& panel) {
        panel.m_pSource = source;
        panel.m_pReturns = returns;
        panel.refreshAll();
    });
}

void FxSendComponent::refreshAll()
{
    for (int i = 0; i < BUSES; ++i)
    {
        auto& link = m_links[(size_t) i];
        auto* b = bus(i);
        link.setVisible(b != nullptr);
        m_knobs[(size_t) i]->setVisible(b != nullptr);
        if (b != nullptr && link.getButtonText() != b->getName())
            link.setButtonText(b->getName());
        link.setFont(juce::Font(FONT_HEIGHT, juce::Font::underlined), false, juce::Justification::centred);
    }
    updateUI();
}

void FxSendComponent::openBus(int i)
{
    auto* b = bus(i);
    if (b == nullptr)
        return;
    auto const& post = b->getChain(AudioSource::chainPost);
    // An empty slot in a chain of one also leads to the track pop-up.
    if (post.size() == 1 && post.front() != nullptr)
    {
        post.front()->showWindow();
        return;
    }
    using namespace kormi::ui::Constants::Color;
    MixerComponent::openTrackPopUp(b, TRACK_BACKGROUND, TRACK_CONTROL, TRACK_TAB);
}

void FxSendComponent::updateUI()
{
    for (int i = 0; i < BUSES; ++i)
    {
        float level = 0.0f;
        if (auto* b = bus(i); b != nullptr && m_pSource != nullptr)
        {
            auto const& sends = m_pSource->getSends();
            auto const it = std::find_if(sends.begin(), sends.end(), [b](auto const& s) { return s->m_pReturn == b; });
            if (it != sends.end())
                level = (*it)->m_level;
        }
        // An unchanged value sends no notification. A changed one comes back later through
        // sliderValueChanged, which hands the knob's value to the source.
        m_knobs[(size_t) i]->setValue(level, juce::sendNotificationAsync);
    }
}

void FxSendComponent::sourcePropertyChanged(AudioSource* source, void* what)
{
    if (source == nullptr)
        return;
    // The property is recognised by its address inside the source. A change of sends matters for
    // the bound source alone, whereas a name can change on any of the buses.
    if (source == m_pSource && what == source->addressOf(AudioSource::Property::sends))
    {
        fx_send::onMessageThread(this, [](FxSendComponent& panel) { panel.updateUI(); });
        return;
    }
    if (what != source->addressOf(AudioSource::Property::name))
        return;
    // The name is copied now, and the posted work merely compares the source pointer with the
    // buses without dereferencing it.
    fx_send::onMessageThread(this, [source, name = source->getName()](FxSendComponent& panel) {
        for (int i = 0; i < BUSES; ++i)
            if (panel.bus(i) == source && panel.m_links[(size_t) i].getButtonText() != name)
            {
                panel.m_links[(size_t) i].setButtonText(name);
                panel.m_links[(size_t) i].repaint();
            }
    });
}

void FxSendComponent::resized()
{
    auto const w = getWidth(), h = getHeight();
    for (int i = 0; i < BUSES; ++i)
    {
        // Columns are 64 wide but 54 apart, so neighbours overlap by 10 pixels. In a narrow panel
        // the minimum stops x at the right edge.
        auto const x = std::min(w, COLUMN_STEP * i);
        m_links[(size_t) i].setBounds(x, 0, COLUMN_WIDTH, LINK_HEIGHT);
        m_knobs[(size_t) i]->setBounds(x, std::min(h, KNOB_TOP), COLUMN_WIDTH, COLUMN_WIDTH);
    }
}

void FxSendComponent::sliderValueChanged(juce::Slider* knob)
{
    for (int i = 0; i < BUSES; ++i)
        if (knob == m_knobs[(size_t) i].get())
        {
            if (auto* b = bus(i); b != nullptr && m_pSource != nullptr)
                m_pSource->send(b, (float) knob->getValue());
            return;
        }
}
} // namespace vantelo::ui
