/*
 * Builds the choosers a mixer strip can carry over its knob band and turns clicks on them into
 * instrument or input changes. A shared base holds a text button and a menu button; both hand
 * their clicks back to it, and the text button asks it for caption and colour on each repaint. The
 * instrument chooser works through the instrument selector and the browser tabs, the physical one
 * through the source's input channels. No caption is stored: a relevant source notification posts
 * a refresh to the message thread, and the text is read afresh when painting.
 */
#include "vantelo/ui/mixer/MixerComponent.h"

#include "kormi/Highlander.h"
#include "kormi/ui/TabsComponent.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/resources/GMFiles.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/style/pages/PagePhysicalInput.h"

namespace vantelo::ui
{
namespace
{
namespace mixer_choosers
{
constexpr int INSET = 3;
constexpr int BUTTON_WIDTH = 16;
constexpr int BUTTON_HEIGHT = 19;
// Must run from large to small, because fontHeightFor takes the first height that fits.
constexpr float FONT_STEPS[] = { 14.0f, 13.0f, 12.0f, 11.0f };
constexpr float FONT_FLOOR = 10.0f;

/** Whether the instrument is a placeholder, or a pool instrument over one. */
bool isMissing(VInstrument const* instrument)
{
    if (isAbsent(instrument))
        return true;
    // A pool instrument is not itself the placeholder, so the instance behind it is tested too.
    // Other kinds of instrument cast to null here and count as present.
    auto const* pooled = dynamic_cast<MemoryPool::Base::Instrument const*>(instrument);
    return pooled != nullptr && isAbsent(pooled->getPoolInstance().get());
}

} // namespace mixer_choosers
} // namespace

std::unique_ptr<MixerComponent::AltController> MixerComponent::makeChooser(Chooser kind, AudioSource* source)
{
    switch (kind)
    {
        case Chooser::instrument: return std::make_unique<AltController::Instrument>(source);
        case Chooser::input: return std::make_unique<AltController::Physical>(source);
        case Chooser::none: break;
    }
    // Group::setChoosers hands this null to the strip, which then drops the chooser it has.
    return nullptr;
}

// ---- AltController -------------------------------------------------------------------

MixerComponent::AltController::AltController(AudioSource* source) : Child(nullptr, nullptr)
{
    m_pOperator = nullptr;
    m_pMultiSet = this;
    setSource(source);
    m_pText = std::make_unique<ClickableText>(*this);
    m_pMenu = std::make_unique<MenuButton>(*this);
    addAndMakeVisible(*m_pText);
    addAndMakeVisible(*m_pMenu);
}

MixerComponent::AltController::~AltController()
{
    // Leaves the source's listeners before the two buttons are destroyed. ~Child makes the same
    // call again, finds no source and does nothing.
    setSource(nullptr);
}

void MixerComponent::AltController::update()
{
    m_pText->repaint();
}

void MixerComponent::AltController::resized()
{
    // The menu button is cut from the bottom first and the text gets the rest. In an area of 90 by
    // 100 the inset leaves 84 by 94; the text takes 84 by 75 and the 16 pixel button sits centred
    // below it at x 37, y 78.
    auto area = getLocalBounds().reduced(mixer_choosers::INSET);
    auto const strip = area.removeFromBottom(mixer_choosers::BUTTON_HEIGHT);
    m_pMenu->setBounds(strip.withSizeKeepingCentre(mixer_choosers::BUTTON_WIDTH, mixer_choosers::BUTTON_HEIGHT));
    m_pText->setBounds(area);
}

void MixerComponent::AltController::clickStripMore()
{
    // Calls the strip's handler directly with the address of its "More" button, since
    // buttonClicked ignores other buttons. The pop-up is therefore that of the source held by
    // "More".
    if (auto* strip = findParentComponentOfClass<Source>())
        strip->buttonClicked(&strip->m_more);
}

MixerComponent::AltController::ClickableText::ClickableText(AltController& chooser)
    : juce::Button("clickable_text"), m_chooser(chooser)
{
}

float MixerComponent::AltController::ClickableText::fontHeightFor(int width)
{
    // The width is rounded up, so text that is a fraction of a pixel too wide counts as not
    // fitting. One fixed word is measured whatever the caption, so both kinds of chooser get the
    // same size at the same width.
    for (auto const height : mixer_choosers::FONT_STEPS)
        if (std::ceil(juce::Font(height).getStringWidthFloat("Instrument")) <= (float) width)
            return height;
    return mixer_choosers::FONT_FLOOR;
}

void MixerComponent::AltController::ClickableText::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto const height = fontHeightFor(getWidth()) - (down ? 1.0f : 0.0f);
    auto colour = highlighted ? juce::Colours::white : kormi::ui::Constants::Color::STD_OUTLINE;
    // Has to run before setColour: getText may replace the colour, and its choice then wins over
    // the highlight.
    auto const caption = m_chooser.getText(colour);
    g.setFont(juce::Font(height));
    g.setColour(colour);
    g.drawFittedText(caption, getLocalBounds(), juce::Justification::centred, 2, 1.0f);
}

void MixerComponent::AltController::ClickableText::clicked(juce::ModifierKeys const& mods)
{
    m_chooser.textClicked(mods);
}

MixerComponent::AltController::MenuButton::MenuButton(AltController& chooser)
    : kormi::ui::SVGButton("More", {}, More::ICON, kormi::ui::Constants::Color::STD_OUTLINE), m_chooser(chooser)
{
}

void MixerComponent::AltController::MenuButton::clicked(juce::ModifierKeys const& mods)
{
    if (mods.isLeftButtonDown())
        m_chooser.menuClicked();
    else if (mods.isRightButtonDown())
        m_chooser.showMenu();
}

// ---- Instrument ----------------------------------------------------------------------

MixerComponent::AltController::Instrument::Instrument(AudioSource* source) : AltController(source) {}

juce::String MixerComponent::AltController::Instrument::getText(juce::Colour& colour)
{
    if (m_pSource == nullptr || m_pSource->getInstrument() == nullptr)
        return "Select\nInstrument";
    auto const& instrument = m_pSource->getInstrument();
    if (mixer_choosers::isMissing(instrument.get()))
        colour = kormi::ui::Constants::Color::MIXER_INSTRUMENT_MISSING;

    // A program path takes precedence over the plug-in's own name. The colour is already decided
    // above, so a missing instrument keeps its warning colour with either text.
    if (m_pSource->getProgram().isNotEmpty())
    {
        auto const file = juce::File::createFileWithoutCheckingPath(m_pSource->getProgram()); // a full path
        int program = 0;
        juce::String name;
        // A name filled in by a lookup that reports false is still used. With neither success nor
        // a name, the file name serves: a path ending in "Soft Pad.x" shows "Soft Pad".
        if (GetGMFileInfo(file, program, name) || name.isNotEmpty())
            return name;
        return file.getFileNameWithoutExtension();
    }

    juce::PluginDescription description;
    instrument->fillInPluginDescription(description);
    // SAMPLER_ID lies above the largest signed 32-bit value, so the signed uniqueId is cast before
    // comparing. The format must match as well; the same id in another format keeps its
    // descriptive name.
    if ((juce::uint32) description.uniqueId == SAMPLER_ID && description.pluginFormatName == "VST3")
        return "N.Sampler";
    return description.descriptiveName;
}

void MixerComponent::AltController::Instrument::textClicked(juce::ModifierKeys const& mods)
{
    if (mods.isLeftButtonDown())
    {
        auto* browser = Highlander<InstrumentTreeComponent>::instance();
        // Without a browser that sits inside a tab panel the click ends here, and the strip is not
        // selected either.
        auto* tabs = browser != nullptr ? browser->findParentComponentOfClass<kormi::ui::TabsComponent>() : nullptr;
        if (tabs == nullptr)
            return;
        // Index 2 exists only from three tabs on. With fewer, the tab stays as it is but the strip
        // is still selected.
        if (tabs->getTabs().size() >= 3)
            tabs->setSelected(tabs->getTabs()[2]);
        if (auto* view = findParentComponentOfClass<MixerComponent>())
            view->setSelected(m_pSource);
    }
    else if (mods.isRightButtonDown())
    {
        // A right click opens the present instrument's window, and falls back to the selection
        // menu when there is no instrument to show.
        if (m_pSource != nullptr && m_pSource->getInstrument() != nullptr)
            m_pSource->getInstrument()->showWindow();
        else
            showMenu();
    }
}

void MixerComponent::AltController::Instrument::showMenu()
{
    if (m_pSource == nullptr)
        return;
    auto const menu = SelectInstrumentComponent::getInstrumentsMenuStatic(m_pSource, MENU_FLAGS);
    if (menu == nullptr)
        return;
    // The menu answers later, when the chooser may have been deleted or its source may have ended.
    // The safe pointer covers the first case, and reading m_pSource again in the callback covers
    // the second.
    juce::Component::SafePointer<juce::Component> self(this);
    menu->showMenuAsync({}, [self, menu](int result) {
        if (auto* chooser = dynamic_cast<Instrument*>(self.getComponent());
            chooser != nullptr && chooser->m_pSource != nullptr)
            SelectInstrumentComponent::selectInstrument(chooser->m_pSource, result, {}, {});
    });
}

int MixerComponent::AltController::Instrument::meterMode() const
{
    // A source without an instrument casts to null like any other type and shows levels.
    auto const* midi =
        m_pSource != nullptr ? dynamic_cast<MidiInstrument const*>(m_pSource->getInstrument().get()) : nullptr;
    return midi != nullptr ? kormi::ui::Leds::PITCH_CLASS_BARS : kormi::ui::Leds::LEVELS;
}

void MixerComponent::AltController::Instrument::follow()
{
    // The strip is found through the parent chain, so before the chooser is added to one only the
    // repaint takes effect. Being added runs this again through parentHierarchyChanged.
    if (auto* strip = findParentComponentOfClass<Source>())
        strip->m_leds.m_mode = meterMode();
    update();
}

void MixerComponent::AltController::Instrument::sourcePropertyChanged(AudioSource* source, void* property)
{
    // The current instrument can only be read on the message thread; every property
    // that is not one of the source's named members may be it, so those are rechecked there.
    if (source == nullptr)
        return;
    bool const program = property == source->addressOf(AudioSource::Property::program);
    // Compares addresses only, so nothing of the source's state is read on the calling thread. The
    // loop relies on the enumerators from name to sends being consecutive.
    if (!program)
        for (int p = (int) AudioSource::Property::name; p <= (int) AudioSource::Property::sends; ++p)
            if (property == source->addressOf((AudioSource::Property) p))
                return;
    // The property address is only compared, never dereferenced, and the source is checked again
    // because it may have ended before this runs.
    kormi::ui::safeCallbackOnMessageThread(this, [this, program, property] {
        if (m_pSource != nullptr && (program || property == m_pSource->getInstrument().get()))
            follow();
    });
}

// ---- Physical ------------------------------------------------------------------------

MixerComponent::AltController::Physical::Physical(AudioSource* source) : AltController(source) {}

juce::String MixerComponent::AltController::Physical::label(juce::AudioIODevice const& device, int channel)
{
    auto& d = const_cast<juce::AudioIODevice&>(device); // the device's getters are not const
    // An inactive channel is shown by its number counted from one: channel 4 gives "5".
    if (channel >= 0 && d.getActiveInputChannels()[channel])
        return d.getInputChannelNames()[channel];
    return juce::String(channel + 1);
}

juce::String MixerComponent::AltController::Physical::getText(juce::Colour&)
{
    int const left = m_pSource != nullptr ? m_pSource->getInputChannel(0) : -1;
    // Tested before the device, so a source with no input asks for one even when there is no audio
    // device.
    if (left == -1)
        return "Select\nInput";
    auto* device = ViewServices::of(this).audioDevice();
    if (device == nullptr)
        return "No Audio\nDevice";
    int const right = m_pSource->getInputChannel(1);
    auto text = label(*device, left);
    // A right channel of -1 means mono, which keeps the text to one line.
    if (right != -1)
        text << "\n" << label(*device, right);
    return text;
}

void MixerComponent::AltController::Physical::apply(AudioSource* source, int result)
{
    // The menu id encodes the choice. 3 sets channel 2 as mono (2, -1); 2050 sets the pair (2, 3);
    // a negative id clears both channels; 0 leaves the source as it is.
    if (source == nullptr || result == 0)
        return;
    if (result < 0)
        source->setInputChannels(-1, -1);
    else if (result < STEREO)
        source->setInputChannels(result - 1, -1);
    else
        source->setInputChannels(result - STEREO, result - STEREO + 1);
}

void MixerComponent::AltController::Physical::showMenu()
{
    if (m_pSource == nullptr)
        return;
    // The same menu as the track's physical-input page, so both offer the same channels.
    auto& services = ViewServices::of(this);
    auto const menu = TrackComponent::PagePhysicalInput::getInputMenuStatic(m_pSource, services.audioDevice());
    juce::Component::SafePointer<juce::Component> self(this);
    services.showMenu(*menu, {}, [self](int result) {
        // If the chooser is gone nothing is applied; if only its source is gone, apply receives
        // null and returns.
        if (auto* chooser = dynamic_cast<Physical*>(self.getComponent()))
            apply(chooser->m_pSource, result);
    });
}

void MixerComponent::AltController::Physical::sourcePropertyChanged(AudioSource* source, void* property)
{
    // The property is recognised by its address; notifications about other properties cause no
    // repaint.
    if (source != nullptr && property == source->addressOf(AudioSource::Property::inputChannels))
        kormi::ui::safeCallbackOnMessageThread(this, [this] { update(); });
}
} // namespace vantelo::ui
