/*
 * Builds the header strip for one audio source and keeps it in step with that source. The
 * constructor turns the owner's page mask into tabs and, for a track with a lanes container,
 * creates a lane that is shown in the container but owned by the strip. Later, model changes
 * arrive through the source listener and fan out to the pages, while a rename goes the other way,
 * from label to track. m_pSource and m_pTrack are two views of one object and change together;
 * pages read them through the header, so both are set before pages hear of a new source.
 */
#include "vantelo/ui/style/TrackComponent.h"
#include "vantelo/ui/main/ViewServices.h"

#include "aloop/Processor.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/TrackPages.h"

namespace vantelo::ui
{
namespace
{
constexpr int HEADER_BUTTON = 16;
constexpr int HEADER_LEDS_WIDTH = 20;
constexpr int HEADER_BAND = 22;
constexpr int HEADER_NAME_HEIGHT = 23;

// The loop model of a track whose instrument wraps the audio-loop player, else null.
aloop::Model* loopModelOf(Track const* track)
{
    // Every link may be missing: no track, no instrument, an instance that is not native, or a
    // native one with another processor. All of these give null. The result is borrowed from the
    // player, so it must be dropped before the player goes.
    if (track == nullptr || track->getInstrument() == nullptr)
        return nullptr;
    auto* native = dynamic_cast<NativePluginInstance*>(track->getInstrument()->getInstance());
    auto* player = native != nullptr ? dynamic_cast<aloop::Processor*>(native->getProcessor()) : nullptr;
    return player != nullptr ? &player->getModel() : nullptr;
}
} // namespace

char const* TrackComponent::captionOf(int bit)
{
    // Both input bits share one caption, so a caption alone does not tell which of the two pages a
    // tab holds.
    switch (bit)
    {
        case PAGE_INSTRUMENT_INPUT:
        case PAGE_PHYSICAL_INPUT: return "Input";
        case PAGE_MIDI_INPUT: return "Midi";
        case PAGE_CTA: return "CTA";
        case PAGE_FX_INSERT: return "Fx Insert";
        case PAGE_FX_SEND: return "Fx Send";
        default: return "";
    }
}

void TrackComponent::Page::paint(juce::Graphics& g)
{
    g.fillAll(m_header.m_pParent->getParentBackgroundColour());
}

TrackComponent::TrackComponent(IParent* owner, AudioSource* source, int laneIndex)
    : m_pParent(owner), m_pSource(source), m_pTrack(dynamic_cast<Track*>(source)),
      m_leds(source, owner->mixerOperator())
{
    if (m_pSource != nullptr)
        m_pSource->addListener(this); // joins only once
    m_tabs.m_headerColour = m_pParent->getTabBackgroundColour();
    m_tabs.m_tabWidth = TAB_WIDTH;
    m_tabs.m_tabHeight = TAB_HEIGHT;
    m_tabs.m_fontHeight = TAB_FONT_HEIGHT;

    auto* container = m_pParent->midiEventsContainer();
    // A source that is not a Track fails the cast above and gets no lane, even when the owner has
    // a container.
    if (m_pTrack != nullptr && container != nullptr)
    {
        m_pLane = std::make_unique<MidiEventsComponent>();
        m_pLane->m_pTrack = m_pTrack;
        // The container receives a raw pointer while m_pLane keeps ownership, which is why the
        // destructor takes the lane out before freeing it.
        container->insertLane(m_pLane.get(), laneIndex);
        // The lane sits outside this component's child tree, so its clicks reach mouseDown only
        // through this listener. With false, clicks on children of the lane are not reported.
        m_pLane->addMouseListener(this, false);
    }

    int const mask = m_pParent->trackPages(m_pSource);
    // Shifting one bit at a time gives the tab order. The mask 0x39, for example, holds 0x01,
    // 0x08, 0x10 and 0x20, so the tabs read Input, CTA, Fx Insert, Fx Send.
    for (int bit = PAGE_INSTRUMENT_INPUT; bit <= PAGE_FX_SEND; bit <<= 1)
    {
        if ((mask & bit) == 0)
            continue;
        bool const trackOnly = bit == PAGE_INSTRUMENT_INPUT || bit == PAGE_MIDI_INPUT || bit == PAGE_CTA;
        // Drops pages that need a Track even if the owner's mask asks for them. With mask 0x39 and
        // a source that is no Track, just Fx Insert and Fx Send remain.
        if (trackOnly && m_pTrack == nullptr)
            continue;
        std::unique_ptr<Page> page = TrackPages::make(*this, bit);
        if (page == nullptr)
            continue;
        if (bit == PAGE_INSTRUMENT_INPUT && m_pLane != nullptr)
        {
            if (auto* model = loopModelOf(m_pTrack))
                m_pLane->setAudioLoops(model);
            else
                m_pLane->setAudioLoops(nullptr);
        }
        // release() hands the page to the tab, which deletes it later. Nothing here may keep a
        // owning pointer to it.
        m_tabs.addTab(new kormi::ui::TabsComponent::Tab(captionOf(bit), page.release(), true));
    }
    m_tabs.m_position = juce::Justification::bottom;
    if (!m_tabs.getTabs().empty())
        m_tabs.setSelected(m_tabs.getTabs().front());
    addAndMakeVisible(m_tabs);
    // True includes nested children, so a click on a control deep inside a page also selects the
    // strip.
    for (auto* page : pages())
        page->addMouseListener(this, true);

    if (m_pParent->showHeader())
    {
        m_name.setFont(juce::Font(13.0f, juce::Font::plain));
        m_name.setColour(juce::Label::textColourId, juce::Colours::white);
        m_name.setJustificationType(juce::Justification::centredLeft);
        // One click opens the editor, and losing focus keeps the typed text instead of discarding
        // it.
        m_name.setEditable(true, false, false);
        m_name.addListener(this);
        addAndMakeVisible(m_name);
    }
    if (auto* listener = m_pParent->removeTrackListener())
    {
        // Clicks go straight to the owner's listener; buttonClicked here never handles removal.
        m_remove.addListener(listener);
        addAndMakeVisible(m_remove);
    }
    if (m_pParent->showProgramSave(m_pSource))
    {
        m_program.addListener(this);
        addAndMakeVisible(m_program);
    }
    if (m_pParent->showLeds(m_pSource))
        addAndMakeVisible(m_leds);
    addChangeListener(this);
    // Sizing comes after the optional children are added, because resized() tests
    // m_remove.isVisible() to decide where the program button goes.
    setBounds(getX(), getY(), WIDTH, HEIGHT);
    m_name.setText(m_pSource != nullptr ? m_pSource->getName() : juce::String(), juce::dontSendNotification);
    for (auto* page : pages())
        page->updateUI();
}

TrackComponent::~TrackComponent()
{
    if (m_pSource != nullptr)
        m_pSource->removeListener(this);
    // The owner's selection holds plain pointers to headers and would otherwise keep one to a
    // destroyed strip.
    if (auto* selection = m_pParent->selectedItemSet())
        selection->deselect(this);
    if (m_pLane != nullptr)
    {
        if (auto* container = m_pParent->midiEventsContainer())
            container->removeLane(m_pLane.get());
        m_pLane.reset();
    }
    removeChangeListener(this);
    // The tabs delete their pages (last first) when the strip goes, after the other members.
}

std::vector<TrackComponent::Page*> TrackComponent::pages() const
{
    // Collected afresh on each call from the tabs, which stay the one record of the pages. Tabs
    // with other content are skipped.
    std::vector<Page*> result;
    for (auto* tab : m_tabs.getTabs())
        if (auto* page = dynamic_cast<Page*>(tab->m_pContent))
            result.push_back(page);
    return result;
}

bool TrackComponent::isSelected() const
{
    auto* selection = m_pParent->selectedItemSet();
    return selection != nullptr && selection->isSelected(const_cast<TrackComponent*>(this));
}

void TrackComponent::updateUI()
{
    m_name.setText(m_pSource != nullptr ? m_pSource->getName() : juce::String(), juce::dontSendNotification);
    for (auto* page : pages())
        page->updateUI();
}

void TrackComponent::rebind(AudioSource* source, bool oldAlive)
{
    // With oldAlive false the old pointer is dangling, so it is overwritten without being
    // dereferenced.
    if (m_pSource != nullptr && oldAlive)
        m_pSource->removeListener(this);
    m_pSource = source;
    m_pTrack = dynamic_cast<Track*>(source);
    if (m_pSource != nullptr)
        m_pSource->addListener(this);
    for (auto* page : pages())
        page->onSourceChanged();
    m_leds.setSource(source);
    if (m_pTrack != nullptr && m_pLane != nullptr)
    {
        m_pLane->m_pTrack = m_pTrack;
        // The lane must stop using the previous track's loop model here, since that model belongs
        // to the previous track's player. A track without a loop player gives null.
        m_pLane->setAudioLoops(loopModelOf(m_pTrack));
        m_pLane->repaint();
    }
    // Selected entries are pointers to events of the former track, so they must not survive the
    // switch.
    deselectAll();
    updateUI();
}

void TrackComponent::sourcePropertyChanged(AudioSource* source, void* property)
{
    // A property is identified by its address, not its value. Setting the label without
    // notification keeps this update from coming back through labelTextChanged as a user edit.
    if (source != nullptr && property == source->addressOf(AudioSource::Property::name))
        m_name.setText(source->getName(), juce::dontSendNotification);
    // An instrument change (told with the new instrument, while the old one still lives):
    // the lane lets go of the old player's loop model before that model goes.
    if (source != nullptr && source == m_pSource && m_pLane != nullptr
        && property == (void*) source->getInstrument().get())
        m_pLane->setAudioLoops(loopModelOf(m_pTrack));
    for (auto* page : pages())
        page->sourcePropertyChanged(source, property);
}

void TrackComponent::sourceDestructed(AudioSource* source)
{
    // Pages are told while m_pSource still holds the address, so they can compare it with the one
    // passed in. Clearing it afterwards keeps the destructor from calling removeListener on a dead
    // source.
    for (auto* page : pages())
        page->sourceDestructed(source);
    if (source == m_pSource)
    {
        m_pSource = nullptr;
        m_pTrack = nullptr;
        if (m_pLane != nullptr)
        {
            m_pLane->setAudioLoops(nullptr);
            m_pLane->m_pTrack = nullptr;
        }
    }
}

void TrackComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // The property inspector of the selected events comes with the MIDI editor.
}

bool TrackComponent::isInterestedInDragSource(SourceDetails const& details)
{
    // A description lacking these properties yields false and an empty id, so it is refused. A
    // directory is refused whatever its id.
    auto const& d = details.description;
    if ((bool) d.getProperty("directory", false))
        return false;
    auto const id = d.getProperty("id", juce::String()).toString();
    return id == "instrument" || id == "program" || id == "sf";
}

void TrackComponent::itemDropped(SourceDetails const& details)
{
    // Offered in tab order; the first page that takes the item ends the search, so one drop is
    // applied at most once.
    for (auto* page : pages())
        if (page->itemDropped(details.description))
            return;
}

void TrackComponent::mouseDown(juce::MouseEvent const& e)
{
    if (!e.mods.isLeftButtonDown())
        return;
    auto* selection = m_pParent->selectedItemSet();
    if (selection == nullptr)
        return;
    auto* origin = e.eventComponent;
    // Events come from three places: the strip itself, its lane, and components nested in it. The
    // parent search covers the nested ones and confirms that their nearest enclosing strip is this
    // one.
    bool ours = origin == this || (m_pLane != nullptr && origin == m_pLane.get());
    if (!ours && origin != nullptr)
        ours = origin->findParentComponentOfClass<TrackComponent>() == this;
    if (!ours)
        return;
    // With Command (Ctrl outside macOS) a click toggles this strip and leaves the others selected;
    // a plain click makes it the sole selection.
    if (e.mods.isCommandDown())
    {
        if (selection->isSelected(this))
            selection->deselect(this);
        else
            selection->addToSelection(this);
    }
    else
        selection->selectOnly(this);
}

void TrackComponent::mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel)
{
    // Listening to the pages also delivers their wheel events, with the page or control as event
    // component. Those are ignored, so only events addressed to the strip itself scroll the lanes.
    if (e.eventComponent != this || e.mods.isShiftDown())
        return;
    // The qualified call bypasses any override in the container and runs JUCE's base version,
    // which passes the event on to the container's parent.
    if (auto* container = m_pParent->midiEventsContainer())
        container->Component::mouseWheelMove(e.getEventRelativeTo(container), wheel);
}

void TrackComponent::paint(juce::Graphics& g)
{
    g.fillAll(kormi::ui::Constants::Color::TRACK_BACKGROUND);
    if (!m_pParent->showHeader())
        return;
    int const w = getWidth();
    g.setColour(kormi::ui::Constants::Color::TRACK_HEADER);
    g.fillRect(0, 0, w, HEADER_BAND);
    g.setColour(juce::Colour(BAND_LINE));
    g.fillRect(0, std::min(getHeight(), HEADER_NAME_HEIGHT), w, 2);
}

void TrackComponent::paintOverChildren(juce::Graphics& g)
{
    // Drawn after the children so that the tabs cannot cover the two one-pixel lines marking a
    // selected strip.
    if (!isSelected())
        return;
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    g.drawRect(0, 0, getWidth(), 1);
    g.drawRect(0, getHeight() - 1, getWidth(), 1);
}

void TrackComponent::resized()
{
    int w = getWidth();
    int const h = getHeight();
    // The LEDs take the right edge first, and everything else is laid out in the remaining width.
    // At 248 by 135 they start at 228, remove sits at 208, program at 188, and the tabs get 228 by
    // 111 from y 24. Without a remove button, program moves to 208.
    if (m_pParent->showLeds(m_pSource))
    {
        m_leds.setBounds(w - HEADER_LEDS_WIDTH, 0, HEADER_LEDS_WIDTH, h);
        w -= std::min(w, HEADER_LEDS_WIDTH);
    }
    int x = w - 20;
    if (m_remove.isVisible())
    {
        m_remove.setBounds(x, 3, HEADER_BUTTON, HEADER_BUTTON);
        x = w - 40;
    }
    if (m_pParent->showHeader())
    {
        if (m_pParent->showProgramSave(m_pSource))
            m_program.setBounds(x, 3, HEADER_BUTTON, HEADER_BUTTON);
        m_name.setBounds(0, 0, w, HEADER_NAME_HEIGHT);
        int const t = std::min(h, TAB_HEIGHT);
        m_tabs.setBounds(0, t, w, h - t);
    }
    else
        m_tabs.setBounds(0, 0, w, h);
}

void TrackComponent::buttonClicked(juce::Button* button)
{
    if (button != &m_program || m_pTrack == nullptr)
        return;
    // An instrument or one effect in either chain is enough to make a program; the message below
    // appears only when all three are empty.
    if (m_pTrack->getInstrument() != nullptr || !m_pTrack->getChain(AudioSource::chainPre).empty()
        || !m_pTrack->getChain(AudioSource::chainPost).empty())
    {
        // A relative setting is resolved against the program resource folder, an absolute one is
        // used as it stands.
        auto const stored = Settings::getString(Settings::Id::programs_directory);
        auto const folder = juce::File::isAbsolutePath(stored)
                                ? juce::File(stored)
                                : Resource::relativeToAbsolute(Resource::Program, stored);
        // The program definition dialog on the programs folder: the main window's new-program command.
        if (auto* target = Highlander<CommandTarget>::instance(); target != nullptr && target->m_handlers.newProgram)
            target->m_handlers.newProgram(folder);
        return;
    }
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
    ViewServices::of(this).tell(NO_PLUGINS_TITLE, NO_PLUGINS_TEXT, options);
}

void TrackComponent::labelTextChanged(juce::Label* label)
{
    if (label != &m_name || m_pTrack == nullptr)
        return;
    auto const text = m_name.getText();
    // Ending an edit with the same text must not add an empty undo step.
    if (text == m_pTrack->getName())
        return;
    // The snapshot comes only when the name really changes, and before it does.
    m_pParent->snapshot();
    m_pTrack->setName(text);
}
} // namespace vantelo::ui
