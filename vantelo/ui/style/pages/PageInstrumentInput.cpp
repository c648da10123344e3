/*
 * Adds an instrument selector above the input controls and accepts programs, instruments and
 * soundfont presets dropped on the page. itemDropped() decodes the description and calls the
 * functions in m_drop, which the constructor fills with the real actions. For programs and
 * soundfonts the order is snapshot, filter switch, sound, so that one undo step covers both
 * changes. The selector is brought up to date again when the source, its instrument or its program
 * changes.
 */
#include "vantelo/ui/style/pages/PageInstrumentInput.h"

#include "kormi/JSON.h"
#include "kormi/midi/Events.h"
#include "vantelo/plugins/SoundfontList.h"
#include "vantelo/ui/style/UndoStyle.h"

namespace vantelo::ui
{
TrackComponent::PageInstrumentInput::PageInstrumentInput(TrackComponent& header)
    : PageInput(header), m_selector(header.m_pTrack)
{
    m_selector.m_fontHeight = 13.0f;
    m_selector.m_backgroundColour = owner()->getControlBackgroundColour();
    m_selector.m_flags = (uint32_t) owner()->getSelectInstrumentFlags();
    // Looked up at each call, because the page need not have a parent yet while it is being
    // constructed.
    auto headerOf = [this] { return findParentComponentOfClass<TrackComponent>(); };
    m_selector.m_canCreate = [this, headerOf](juce::String const& name, PluginId const& id) {
        return owner()->prepareSelectInstrument(headerOf(), name, id);
    };
    m_selector.m_canRemove = [this, headerOf](VInstrument* instrument) {
        return owner()->prepareRemoveInstrument(headerOf(), instrument);
    };
    addAndMakeVisible(m_selector, 0);

    // Without an undo history this does nothing, and the drop still goes ahead.
    m_drop.snapshot = [] {
        if (auto* history = UndoStyle::instance())
            history->snapshot();
    };
    m_drop.program = [this](juce::DynamicObject& program) {
        if (auto* s = source())
            s->fromProgram(program, true);
    };
    m_drop.instrument = [this](int resultId) {
        if (auto* s = source())
            SelectInstrumentComponent::selectInstrument(s, resultId, m_selector.m_canCreate, m_selector.m_canRemove);
    };
    m_drop.soundfont = [this](juce::File const& file, int bank, int preset) {
        auto* s = source();
        auto* list = SoundfontList::instance();
        if (s == nullptr || list == nullptr)
            return;
        s->setInstrument(list->createSoundfont(&file, bank, preset, s->getInstrument()), true);
    };
    m_selector.updateUI();
}

void TrackComponent::PageInstrumentInput::resized()
{
    PageInput::resized();
    // The selector takes the row from 5 to 27, above topRow(), which is 32 once the page is at
    // least 37 high.
    m_selector.setBounds(INSET, INSET, std::max(getWidth() - 10, 0) + 1, ROW);
}

void TrackComponent::PageInstrumentInput::onSourceChanged()
{
    rebindControls();
    m_selector.m_pTrack = m_header.m_pTrack;
    m_selector.updateUI();
}

void TrackComponent::PageInstrumentInput::updateUI()
{
    PageInput::updateUI();
    m_selector.updateUI();
}

bool TrackComponent::PageInstrumentInput::itemDropped(juce::var const& description)
{
    // A property counts only when it is present and is not a method, so the conversions below work
    // on plain values.
    auto const has = [&description](char const* name) {
        return description.hasProperty(name) && !description[name].isMethod();
    };
    auto const id = description["id"].toString();
    if (id == "program")
    {
        juce::File const file(description["value"].toString());
        auto program = kormi::readJSON(file);
        auto* object = program.getDynamicObject();
        // A file that yields no JSON object is refused before the snapshot, leaving track and
        // history untouched.
        if (object == nullptr)
            return false;
        // Adds the file's path to the program before it is handed on, as the object itself does
        // not otherwise receive it here.
        object->setProperty("fullPathName", file.getFullPathName());
        // The snapshot comes first: an undo then restores the filter with the sound.
        m_drop.snapshot();
        switchOffKind(source(), (unsigned) kormi::midi::EventId::ProgramChange);
        m_drop.program(*object);
        return true;
    }
    if (id != "instrument")
        return false;
    // Tested before "sf", so a description carrying both is handled as a selector result.
    if (has("resultId"))
    {
        // The selector's hooks take the snapshot before the sound changes; kind 131 goes only when it did.
        auto const before = source() != nullptr ? source()->getInstrument() : nullptr;
        m_drop.instrument((int) description["resultId"]);
        if (source() != nullptr && source()->getInstrument() != before)
            switchOffKind(source(), (unsigned) kormi::midi::EventId::ProgramChange);
        // The drop counts as handled even if the hooks declined and the instrument stayed the
        // same.
        return true;
    }
    if (has("sf"))
    {
        juce::File const file(description["sf"].toString());
        // A missing bank or preset counts as 0, so a description with only a file asks for bank 0,
        // preset 0.
        int const bank = has("bank") ? (int) description["bank"] : 0;
        int const preset = has("preset") ? (int) description["preset"] : 0;
        m_drop.snapshot();
        switchOffKind(source(), (unsigned) kormi::midi::EventId::ProgramChange);
        m_drop.soundfont(file, bank, preset);
        return true;
    }
    return false;
}

void TrackComponent::PageInstrumentInput::sourcePropertyChanged(AudioSource* s, void* property)
{
    PageInput::sourcePropertyChanged(s, property);
    // The base class deals with the gain label; from here on only the bound source can refresh the
    // selector.
    if (s == nullptr || s != m_gain.m_pSource)
        return;
    // The cast relies on onMessageThread() passing back the page it was called on, which is of
    // this class.
    if (property == s->getInstrument().get() || property == s->addressOf(AudioSource::Property::program))
        onMessageThread([](PageInput& page) { static_cast<PageInstrumentInput&>(page).m_selector.updateUI(); });
}
} // namespace vantelo::ui
