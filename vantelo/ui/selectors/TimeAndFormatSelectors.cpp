/*
 * Five drop-down boxes for time signature, tempo, PPQ resolution, audio format and sample rate.
 * Each constructor hooks a menu builder and a result handler into the menu box, then sets the
 * first text. The item id carries the choice from one to the other: the value itself in most
 * menus, the list position plus one for audio formats. Id 0 means dismissed and leaves the box as
 * it was. Time signature and tempo picks are kept here only as the box's text, while the other
 * three also store theirs in a member.
 */
#include "vantelo/ui/selectors/TimeAndFormatSelectors.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Options.h"

namespace vantelo::ui
{
namespace
{
namespace value_selectors
{
// Each entry packs a signature as numerator * 10 + denominator, so 68 is 6/8 and 128 is 12/8. The
// denominator must be a single digit, or unpacking with / 10 and % 10 would split it wrongly.
constexpr int TIME_SIGNATURES[] = { 24, 34, 44, 22, 68, 98, 128 };
constexpr int TEMPOS[] = { 60, 80, 100, 120, 140, 160, 180 };
constexpr int RESOLUTIONS[] = { 192, 384, 768, 1536, 3072 };
// Negative, so it cannot collide with a tempo or a packed signature, nor with the 0 of a dismissed
// menu.
constexpr int INHERIT_ID = -1;
constexpr int NO_DEVICE_ID = 1;

// The item is enabled and unticked, so these menus do not mark the current value. The id must not
// be 0, which JUCE reserves for a dismissed menu.
juce::PopupMenu::Item plainItem(juce::String const& text, int id)
{
    juce::PopupMenu::Item item(text);
    item.setID(id);
    return item;
}

void addInherit(juce::PopupMenu& menu)
{
    menu.addSeparator();
    menu.addItem(plainItem(INHERIT_STYLE, INHERIT_ID));
}

juce::String hertz(int rate)
{
    return juce::String(rate) + " Hz";
}
} // namespace value_selectors
} // namespace

//==============================================================================
SelectTimeSignatureComponent::SelectTimeSignatureComponent()
{
    m_menuProvider = [this] { return getTimeSignatureMenu(); };
    m_onResult = [this](int id) { onSelectTimeSignature(id); };
    setTimeSignature({ 4, 4 });
}

void SelectTimeSignatureComponent::setTimeSignature(kormi::midi::TimeSignature const& ts)
{
    // A zero in either part means the signature is inherited from the style; onSelectTimeSignature
    // passes { 0, 0 } for that.
    if (ts.m_numerator == 0 || ts.m_denominator == 0)
        setText(INHERIT_STYLE, false);
    else
        setText(juce::String(ts.m_numerator) + "/" + juce::String(ts.m_denominator), false);
}

std::shared_ptr<juce::PopupMenu> SelectTimeSignatureComponent::getTimeSignatureMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    for (int id : value_selectors::TIME_SIGNATURES)
        menu->addItem(value_selectors::plainItem(juce::String(id / 10) + "/" + juce::String(id % 10), id));
    if (m_allowInherit)
        value_selectors::addInherit(*menu);
    return menu;
}

void SelectTimeSignatureComponent::onSelectTimeSignature(int id)
{
    if (id == 0)
        return;
    if (id == value_selectors::INHERIT_ID)
        setTimeSignature({ 0, 0 });
    else
        setTimeSignature({ id / 10, id % 10 });
}

//==============================================================================
SelectTempoComponent::SelectTempoComponent()
{
    m_menuProvider = [this] { return getTempoMenu(); };
    m_onResult = [this](int id) { onSelectTempo(id); };
    setText("120", false);
}

std::shared_ptr<juce::PopupMenu> SelectTempoComponent::getTempoMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    for (int tempo : value_selectors::TEMPOS)
        menu->addItem(value_selectors::plainItem(juce::String(tempo), tempo));
    if (m_allowInherit)
        value_selectors::addInherit(*menu);
    return menu;
}

void SelectTempoComponent::onSelectTempo(int id)
{
    if (id == 0)
        return;
    // The id is the tempo itself, so picking 140 shows "140".
    setText(id == value_selectors::INHERIT_ID ? juce::String(INHERIT_STYLE) : juce::String(id), false);
}

//==============================================================================
SelectPPQComponent::SelectPPQComponent()
{
    m_menuProvider = [this] { return getPPQMenu(); };
    m_onResult = [this](int id) { onSelectPPQ(id); };
    setText(juce::String(m_ppq), false);
}

std::shared_ptr<juce::PopupMenu> SelectPPQComponent::getPPQMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    for (int ppq : value_selectors::RESOLUTIONS)
        menu->addItem(value_selectors::plainItem(juce::String(ppq), ppq));
    return menu;
}

void SelectPPQComponent::onSelectPPQ(int id)
{
    if (id == 0)
        return;
    m_ppq = id;
    setText(juce::String(m_ppq), false);
}

//==============================================================================
SelectAudioFormatComponent::SelectAudioFormatComponent()
    : m_formats { std::make_shared<juce::OggVorbisAudioFormat>(), std::make_shared<juce::FlacAudioFormat>(),
                  std::make_shared<juce::WavAudioFormat>(), std::make_shared<juce::AiffAudioFormat>() }
{
    m_menuProvider = [this] { return getAudioFormatMenu(); };
    m_onResult = [this](int id) { onSelectAudioFormat(id); };
    setText({}, false);
    // Preselects the format whose first file extension equals the stored setting exactly. If none
    // matches, the text stays empty.
    auto const stored = Settings::getString(Settings::Id::recordings_audio_format);
    for (size_t i = 0; i < m_formats.size(); ++i)
        if (m_formats[i]->getFileExtensions()[0] == stored)
        {
            // Goes through the menu's handler, so it needs the id (index + 1), not the index.
            onSelectAudioFormat((int) i + 1);
            break;
        }
}

std::shared_ptr<juce::PopupMenu> SelectAudioFormatComponent::getAudioFormatMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    for (size_t i = 0; i < m_formats.size(); ++i)
        menu->addItem(value_selectors::plainItem(m_formats[i]->getFormatName(), (int) i + 1));
    return menu;
}

void SelectAudioFormatComponent::onSelectAudioFormat(int id)
{
    // With the four formats built above, valid ids are 1..4; id 3 selects index 2, the WAV format.
    if (id < 1 || id > (int) m_formats.size())
        return; // 0: dismissed; anything else names no format
    m_selected = id - 1;
    setText(m_formats[(size_t) m_selected]->getFormatName(), false);
}

//==============================================================================
SelectSampleRateComponent::SelectSampleRateComponent()
{
    m_menuProvider = [this] { return getSampleRateMenu(); };
    m_onResult = [this](int id) { onSelectSampleRate(id); };
    setText({}, false);
}

void SelectSampleRateComponent::setSampleRate(double const& rate)
{
    // The member keeps the rate as given, while the text shows whole hertz: 44100.0 becomes "44100
    // Hz".
    m_sampleRate = rate;
    setText(value_selectors::hertz((int) rate), false);
}

std::shared_ptr<juce::PopupMenu> SelectSampleRateComponent::getSampleRateMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    // The rates come from the current audio device each time the menu is built, so they follow a
    // change of device. Either the engine or its device may be absent.
    auto* engine = Highlander<AudioEngine>::instance();
    auto* device = engine != nullptr ? engine->deviceManager().getCurrentAudioDevice() : nullptr;
    if (device == nullptr)
    {
        auto item = value_selectors::plainItem(NO_DEVICE, value_selectors::NO_DEVICE_ID);
        // Being disabled, this item only informs: it cannot be picked, so its id never reaches
        // onSelectSampleRate as a rate of 1 Hz.
        item.setEnabled(false);
        menu->addItem(item);
        return menu;
    }
    // The rate in whole hertz doubles as the item id, which lets the handler pass it straight to
    // setSampleRate.
    for (double rate : device->getAvailableSampleRates())
        menu->addItem(value_selectors::plainItem(value_selectors::hertz((int) rate), (int) rate));
    return menu;
}

void SelectSampleRateComponent::onSelectSampleRate(int id)
{
    if (id == 0)
        return;
    setSampleRate(id);
}
} // namespace vantelo::ui
