/*
 * Edits a memory pool through two linked tables, instruments and their routes, and lets the user
 * play the selected instrument. A selected row is resolved to a prototype of the pool, from which
 * an instrument is created for a private preview source, and the routes table shows the routes of
 * that same prototype. Notes from the on-screen keys and the main MIDI input both pass through
 * m_keyboardState, whose callbacks feed the preview source. That source lives from activate to
 * deactivate, hence the null tests around it. A view built on the exclusive pool has no routes
 * table or keyboard and folds a run of equal plug-ins into one row.
 */
#include "vantelo/ui/mixer/MemoryPoolComponent.h"

#include "kormi/JSON.h"
#include "kormi/ui/CellComponents.h"
#include "kormi/ui/InstrumentChangeComponent.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "kormi/IProgress.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace memory_pool_view
{
constexpr int POOL_MARGIN = 7;
constexpr int POOL_HEADER = 20;
constexpr int POOL_BUTTON = 22;
constexpr int POOL_BUTTON_STEP = 29;
constexpr int POOL_KEYBOARD_ROOM = 64;
constexpr int POOL_KEYBOARD_HEIGHT = 57;
constexpr int POOL_KEYBOARD_INSET = 5;
constexpr int POOL_ADD_ICON = 43;
constexpr int POOL_REMOVE_ICON = 44;
constexpr int POOL_MIN_COLUMN = 30;
constexpr int POOL_ROUTE_COLUMN = 160;
// Negative ids cannot meet those of the plug-in items, which are an index plus 1, or the 0 that
// JUCE reports for a dismissed menu.
constexpr int POOL_MENU_SAMPLER = -7;
constexpr int POOL_MENU_REMOVE = -10;
// A dragged instrument's resultId is this base plus its index in the plug-in list, so 5003 means
// index 3.
constexpr int POOL_DROP_BASE = 5000;
constexpr int POOL_MAX_TAG = 128;
constexpr int POOL_LEGACY_SAMPLER_ID = 0x4205C35D;
constexpr float POOL_ROW_SHADE = 0.03f;
constexpr int POOL_MIDI_CHANNELS = 16;

using PoolBoxOptions = kormi::ui::MsgBox::Options;

// The size is or-ed into the flags next to OK, so it has to be one of the box's size flags.
void poolBox(juce::String const& title, juce::String const& text, int size = PoolBoxOptions::MEDIUM)
{
    PoolBoxOptions options;
    options.flags = PoolBoxOptions::OK | size;
    kormi::ui::MsgBox::show(title, text, options, nullptr);
}

PluginsManager* poolPlugins()
{
    return Highlander<PluginsManager>::instance();
}

/** Why a new name is refused, or empty: illegal characters, too long, taken, empty. */
juce::String nameRefusal(juce::String const& text, bool taken, juce::String const& takenText)
{
    if (text.isEmpty())
        return "The name cannot be empty";
    // createLegalFileName drops the characters a file name may not hold, so a result that differs
    // from the text reveals one: "a:b" comes back as "ab".
    if (text.length() > POOL_MAX_TAG || juce::File::createLegalFileName(text) != text)
        return "Invalid characters have been detected";
    if (taken)
        return takenText;
    return {};
}

juce::String inUseText(juce::StringArray const& users)
{
    return "It is used by " + users.joinIntoString(", ");
}

// The text follows the column caption MSB:LSB:PGM, so msb 1, lsb 0 and program 5 give "1:0:5". The
// link cell also compares this text to see whether it must repaint.
juce::String changeText(kormi::midi::InstrumentChange const& change)
{
    return juce::String(change.m_msb) + ":" + juce::String(change.m_lsb) + ":" + juce::String(change.m_program);
}

void paintPoolRow(juce::Component const& view, juce::Graphics& g, int width, int height, int row, bool selected)
{
    // Selection wins over the striping. Odd rows get the background mixed with 3 percent of the
    // text colour, which gives a faint stripe on dark and light schemes alike.
    if (selected)
        g.fillAll(kormi::ui::Constants::Color::SELECTION_MENU);
    else if ((row & 1) != 0)
        g.fillAll(view.findColour(juce::ListBox::backgroundColourId)
                      .interpolatedWith(view.findColour(juce::ListBox::textColourId), POOL_ROW_SHADE));
    juce::ignoreUnused(width, height);
}

void paintPoolCell(juce::Component const& view, juce::Font const& font, juce::Graphics& g, juce::String const& text,
                   int width, int height)
{
    g.setColour(view.findColour(juce::ListBox::textColourId));
    g.setFont(font);
    g.drawText(text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    // The rightmost pixel column takes the background colour and so separates the cells on striped
    // and selected rows.
    g.setColour(view.findColour(juce::ListBox::backgroundColourId));
    g.fillRect(width - 1, 0, 1, height);
}
} // namespace memory_pool_view
} // namespace

using namespace memory_pool_view;

MemoryPoolComponent::MemoryPoolComponent(std::shared_ptr<Pool> pool)
    : m_pool(std::move(pool)),
      m_addPlugin("AddPlugin", "Add Plug-In", POOL_ADD_ICON, kormi::ui::Constants::Color::STD_OUTLINE),
      m_removePlugin("RemovePlugin", "Remove Plug-In", POOL_REMOVE_ICON, kormi::ui::Constants::Color::STD_OUTLINE),
      m_addRoute("AddRoute", "Add Route", POOL_ADD_ICON, kormi::ui::Constants::Color::STD_OUTLINE),
      m_removeRoute("RemoveRoute", "Remove Route", POOL_REMOVE_ICON, kormi::ui::Constants::Color::STD_OUTLINE),
      m_keyboard(m_keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    // The kind of pool is found by comparing its address with the two global pools. A null pool,
    // or one that is neither, leaves both flags false.
    m_shared = m_pool != nullptr && m_pool.get() == Highlander<MemoryPool::Shared>::instance();
    m_exclusive = m_pool != nullptr && m_pool.get() == Highlander<MemoryPool::Exclusive>::instance();

    auto& header = m_instruments.getHeader();
    struct Column
    {
        int id;
        char const* caption;
        int width;
        bool shown;
    };
    bool const tagShown = m_pool != nullptr && !m_exclusive;
    // Columns are added even when they start hidden, since the cell methods switch on the fixed
    // ids and setPool can then show or hide columns 1 and 2 without rebuilding the header.
    for (auto const& c :
         { Column { 1, "Tag", 140, tagShown }, Column { 2, "Condition", 220, m_shared },
           Column { 3, "Instances", 140, m_exclusive }, Column { 4, "Name", 100, true },
           Column { 5, "Type", 100, true }, Column { 6, "Category", 100, true }, Column { 7, "Version", 100, true },
           Column { 8, "File", 100, true }, Column { 9, "Id", 100, true }, Column { 10, "Manufacturer", 100, true } })
    {
        header.addColumn(c.caption, c.id, c.width, POOL_MIN_COLUMN, -1,
                         juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);
        header.setColumnVisible(c.id, c.shown);
    }
    m_instruments.setMultipleSelectionEnabled(false);
    m_instruments.setModel(this);
    addHeader(m_instrumentsHeader, "Instruments");
    addAndMakeVisible(m_instruments);
    addButtons(m_addPlugin, m_removePlugin);
    addHeader(m_routesHeader, "Routes");
    // In an exclusive view m_pRoutesModel stays null, which is why the route buttons' code tests
    // it.
    if (!m_exclusive)
    {
        // Ids run from 1 to 4 in the order of the captions, and RoutesModel depends on that order:
        // 1 is the name, 2 the MIDI channel, 3 the audio inputs and 4 the instrument change.
        int id = 1;
        for (auto const* caption : { "Name", "Midi Output Channel", "Audio Input Channels", "MSB:LSB:PGM" })
            m_routes.getHeader().addColumn(caption, id++, POOL_ROUTE_COLUMN, POOL_MIN_COLUMN, -1,
                                           juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);
        m_pRoutesModel = std::make_unique<RoutesModel>(*this);
        m_routes.setModel(m_pRoutesModel.get());
        addAndMakeVisible(m_routes);
        addButtons(m_addRoute, m_removeRoute);
        addHeader(m_keyboardHeader, "Virtual Keyboard");
        // This is the distance from the left edge of the first key to the right edge of the last
        // one. resized uses it as the widest useful keyboard.
        m_keyboardWidth = juce::roundToInt(m_keyboard.getKeyStartPosition(m_keyboard.getRangeEnd() + 1)
                                           - m_keyboard.getKeyStartPosition(m_keyboard.getRangeStart()));
        addAndMakeVisible(m_keyboard);
        m_keyboardState.addListener(this);
    }
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->addListener(this);
}

void MemoryPoolComponent::setPool(std::shared_ptr<Pool> pool)
{
    if (pool == m_pool)
        return;
    // The pool being left is written while the view is active. Leaving the tab writes the pool and
    // clears m_activeFlag, so a hidden view does not write it again here.
    if (m_pool != nullptr && m_activeFlag && !m_pool->write())
        spdlog::error("Failed to write the memory pool file {0}", m_pool->getFile().getFullPathName().toStdString());
    // Held notes are silenced while the old pool is still in place.
    if (m_pPreview != nullptr)
        m_pPreview->midiPanic();
    m_pool = std::move(pool);
    // The exclusive pool's view has its own structure: only the columns of the others change.
    m_shared = m_pool != nullptr && m_pool.get() == Highlander<MemoryPool::Shared>::instance();
    m_instruments.getHeader().setColumnVisible(1, m_pool != nullptr && !m_exclusive);
    m_instruments.getHeader().setColumnVisible(2, m_shared);
    // A row number from the old pool would point at an unrelated prototype in the new one.
    // Clearing a selection also calls selectedRowsChanged with -1, which takes the old instrument
    // off the preview source.
    m_instruments.deselectAllRows();
    refreshTables();
}

void MemoryPoolComponent::addHeader(kormi::ui::NetGroupComponent& header, juce::String const& title)
{
    header.m_title = title;
    header.m_colour = juce::Colours::grey;
    addAndMakeVisible(header);
}

void MemoryPoolComponent::addButtons(juce::Button& add, juce::Button& remove)
{
    for (auto* button : { &add, &remove })
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }
}

MemoryPoolComponent::~MemoryPoolComponent()
{
    // The MIDI input goes first, so that no delivery reaches the keyboard state or the preview
    // source while they are being taken down.
    if (auto* inputs = Highlander<MidiInputDevices>::instance())
        inputs->removeListener(this);
    m_keyboardState.removeListener(this);
    if (m_pool != nullptr && m_activeFlag)
        m_pool->write();
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
    // The tables are members and outlive this body, so they are detached from their models before
    // those go.
    m_instruments.setModel(nullptr);
    m_routes.setModel(nullptr);
    if (m_pPreview != nullptr)
    {
        // Solo is lifted before the source is destroyed, which undoes the setSolo made in
        // activate.
        m_pPreview->setSolo(false, false);
        m_pPreview.reset();
    }
}

// An engine set on the view takes precedence over the global one. The result can be null when
// neither exists, so callers test it.
AudioSource* MemoryPoolComponent::engine() const
{
    return m_pEngine != nullptr ? m_pEngine : static_cast<AudioSource*>(Highlander<AudioEngine>::instance());
}

void MemoryPoolComponent::resized()
{
    int const w = getWidth();
    int const innerWidth = std::max(0, w - 2 * POOL_MARGIN);
    int const innerHeight = std::max(0, getHeight() - 2 * POOL_MARGIN);
    int const keyboard = m_exclusive ? 0 : POOL_KEYBOARD_ROOM;
    // The routes block takes two fifths of the inner height less a fixed share. With a height of
    // 400 the inner height is 386 and this gives (772 - 128) / 5 = 128. In a very low view it
    // turns negative, which the clamps on the table heights absorb.
    int const routes = m_exclusive ? 0 : (2 * innerHeight - 128) / 5;
    int const removeX = w - POOL_BUTTON_STEP;

    m_instrumentsHeader.setBounds(POOL_MARGIN, POOL_MARGIN, innerWidth, POOL_HEADER);
    int const tableTop = POOL_MARGIN + POOL_HEADER;
    // The 36 covers the button row below the table. For a height of 400 the table gets 386 - 20 -
    // (128 + 64 + 36) = 138 pixels and ends at 165; the buttons then span 172 to 194.
    m_instruments.setBounds(POOL_MARGIN, tableTop, innerWidth,
                            std::max(0, innerHeight - POOL_HEADER - (routes + keyboard + 36)));
    int const buttonsY = std::min(m_instruments.getBottom() + POOL_MARGIN, innerHeight);
    m_removePlugin.setBounds(removeX, buttonsY, POOL_BUTTON, POOL_BUTTON);
    m_addPlugin.setBounds(removeX - POOL_BUTTON_STEP, buttonsY, POOL_BUTTON, POOL_BUTTON);
    if (m_exclusive)
        return;

    // This meets the lower edge of the buttons above: 386 - 128 - 64 = 194 in the same example. A
    // change to one of these offsets needs a matching change in the others.
    int const routesTop = innerHeight - routes - 64;
    m_routesHeader.setBounds(POOL_MARGIN, routesTop, innerWidth, POOL_HEADER);
    // The 56 leaves room for the header (20), a margin (7), the buttons (22) and the gap after
    // them (7).
    m_routes.setBounds(POOL_MARGIN, routesTop + POOL_HEADER, innerWidth, std::max(0, routes - 56));
    m_removeRoute.setBounds(removeX, innerHeight - 93, POOL_BUTTON, POOL_BUTTON);
    m_addRoute.setBounds(removeX - POOL_BUTTON_STEP, innerHeight - 93, POOL_BUTTON, POOL_BUTTON);
    m_keyboardHeader.setBounds(POOL_MARGIN, innerHeight - 71, innerWidth, POOL_HEADER);

    auto area = getLocalBounds().reduced(POOL_KEYBOARD_INSET);
    area = area.removeFromBottom(POOL_KEYBOARD_HEIGHT);
    // A view wider than the keys centres the keyboard, and a narrower one gives it the whole
    // width.
    if (area.getWidth() > m_keyboardWidth)
        area = area.withSizeKeepingCentre(m_keyboardWidth, area.getHeight());
    m_keyboard.setBounds(area);
}

// ---- Buttons and tabs ---------------------------------------------------------------

void MemoryPoolComponent::buttonClicked(juce::Button* button)
{
    // With asReplace false the plug-in lists stand at the top level of the menu, and the choice is
    // added to the pool instead of replacing the selected row.
    if (button == &m_addPlugin)
        helperShowMenu(true, false, false);
    else if (button == &m_removePlugin)
        deleteKeyPressed(0);
    else if (button == &m_addRoute)
        addRoute();
    else if (button == &m_removeRoute && m_pRoutesModel != nullptr)
        m_pRoutesModel->deleteKeyPressed(0);
}

bool MemoryPoolComponent::isInside(juce::Component* component) const
{
    // The tab page may be this view itself or a component that contains it, and both count.
    return component != nullptr && (component == this || component->isParentOf(this));
}

bool MemoryPoolComponent::onTabChanging(juce::Component* from, juce::Component* to)
{
    if (isInside(to))
        m_activeFlag = true;
    if (isInside(from) && m_pool != nullptr)
    {
        // A failed write is logged and does not hold up the change of tab, for the method returns
        // true on every path.
        if (!m_pool->write())
            spdlog::error("Failed to write the memory pool file {0}",
                          m_pool->getFile().getFullPathName().toStdString());
        m_activeFlag = false;
        if (m_pPreview != nullptr)
            m_pPreview->midiPanic();
        // Clearing the selection also takes the instrument off the preview source, through
        // selectedRowsChanged.
        m_instruments.deselectAllRows();
    }
    // Unlike isInside, this leaves out the case where the view itself is the page: the browser is
    // reset when the page being left holds this view.
    if (from != nullptr && from != this && from->isParentOf(this))
        if (auto* browser = Highlander<InstrumentTreeComponent>::instance())
            browser->resetRootItem();
    return true;
}

void MemoryPoolComponent::onTabSelected(juce::Component* selected)
{
    m_active = selected == this;
    // An exclusive view has no keyboard and no preview source to start or stop.
    if (m_exclusive)
        return;
    if (isInside(selected))
        activate();
    else
        deactivate();
}

void MemoryPoolComponent::activate()
{
    auto* root = engine();
    if (root != nullptr)
    {
        // The lock spans the panic alone and is released at the end of this block, before the
        // listener and the old source are dealt with.
        AudioSource::AudioBlock::Lock lock(true);
        root->midiPanic();
    }
    // The previous source goes only once no input delivery can reach it.
    if (auto* inputs = Highlander<MidiInputDevices>::instance())
        inputs->removeListener(this);
    // A second activation without a deactivation in between starts over with a new source.
    if (m_pPreview != nullptr)
    {
        m_pPreview->setSolo(false, false);
        m_pPreview.reset();
    }
    m_pPreview = std::make_unique<AudioSource>();
    m_pPreview->setName("MP Active Instrument");
    // The source joins the engine before it is soloed. Without an engine it stays unattached but
    // still exists, so the rest of the view works as usual.
    if (root != nullptr)
        m_pPreview->setAudioParent(root, -1);
    m_pPreview->setSolo(true, false);
    // Listening starts last, when the source has its parent and its solo state, so the first
    // message finds it complete.
    if (auto* inputs = Highlander<MidiInputDevices>::instance())
        inputs->addListenerAtFront(this);
}

void MemoryPoolComponent::deactivate()
{
    // Leaving the input listeners waits for deliveries in flight: none reaches the source after.
    if (auto* inputs = Highlander<MidiInputDevices>::instance())
        inputs->removeListener(this);
    if (m_pPreview != nullptr)
    {
        m_pPreview->setSolo(false, false);
        m_pPreview.reset();
    }
}

// ---- Playing --------------------------------------------------------------------------

bool MemoryPoolComponent::onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message)
{
    auto* inputs = Highlander<MidiInputDevices>::instance();
    auto* main = inputs != nullptr ? inputs->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr;
    // Messages from any port but the main one are left alone and answered with true; those of the
    // main port are handled here and answered with false.
    if (input != main)
        return true;
    // Notes go to the keyboard state, which lights the keys and calls handleNoteOn and
    // handleNoteOff; sending them to the source here as well would play them twice. They are all
    // put on channel 1. JUCE counts a note-on with velocity 0 as a note-off. Other messages have
    // no key to show and go straight to the source.
    if (message.isNoteOn())
        m_keyboardState.noteOn(1, message.getNoteNumber(), message.getFloatVelocity());
    else if (message.isNoteOff())
        m_keyboardState.noteOff(1, message.getNoteNumber(), message.getFloatVelocity());
    else if (m_pPreview != nullptr)
        m_pPreview->send(message, 0);
    return false;
}

void MemoryPoolComponent::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int note, float velocity)
{
    // The keyboard state works with velocities from 0 to 1 and MIDI with 0 to 127, so 0.8 becomes
    // 102. The limits keep the value in range before the cast to a byte.
    if (m_pPreview != nullptr)
        m_pPreview->send(
            juce::MidiMessage::noteOn(juce::jlimit(1, POOL_MIDI_CHANNELS, midiChannel), note,
                                      (juce::uint8) juce::jlimit(0, 127, juce::roundToInt(velocity * 127.0f))),
            0);
}

void MemoryPoolComponent::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int note, float velocity)
{
    if (m_pPreview != nullptr)
        m_pPreview->send(
            juce::MidiMessage::noteOff(juce::jlimit(1, POOL_MIDI_CHANNELS, midiChannel), note,
                                       (juce::uint8) juce::jlimit(0, 127, juce::roundToInt(velocity * 127.0f))),
            0);
}

void MemoryPoolComponent::onMidiPanic()
{
    // Releasing the keys of a channel makes the keyboard state call handleNoteOff for each one
    // held, so the preview source gets its note-offs as well. Channels count from 1.
    for (int channel = 1; channel <= POOL_MIDI_CHANNELS; ++channel)
        m_keyboardState.allNotesOff(channel);
}

// ---- Instruments table ----------------------------------------------------------------

std::shared_ptr<MemoryPoolComponent::Pool::Prototype> MemoryPoolComponent::prototypeAtRow(int row) const
{
    if (m_pool == nullptr || row < 0)
        return nullptr;
    auto const& prototypes = m_pool->getPrototypes();
    // Outside the exclusive pool a row is simply an index into the prototypes.
    if (!m_exclusive)
        return row < (int) prototypes.size() ? prototypes[(size_t) row] : nullptr;
    // In the exclusive pool a row stands for a run of neighbouring prototypes of one plug-in, and
    // the run's first prototype is returned. For A A A B B, row 0 gives the first A and row 1 the
    // first B. Starting at -1 makes the first run number 0. Equal plug-ins must stand side by
    // side: A B A would count as three rows.
    juce::PluginDescription current;
    int run = -1;
    for (auto const& prototype : prototypes)
    {
        if (!Pool::isSamePlugin(current, prototype->m_description))
        {
            current = prototype->m_description;
            if (++run == row)
                return prototype;
        }
    }
    return nullptr;
}

int MemoryPoolComponent::instancesAtRow(int row) const
{
    auto const first = prototypeAtRow(row);
    if (first == nullptr)
        return 0;
    auto const& prototypes = m_pool->getPrototypes();
    // Counting begins at the first prototype of the run and stops at the first different plug-in,
    // so A A A B B gives 3 for row 0 and 2 for row 1.
    auto it = std::find(prototypes.begin(), prototypes.end(), first);
    int count = 0;
    for (; it != prototypes.end() && Pool::isSamePlugin(first->m_description, (*it)->m_description); ++it)
        ++count;
    return count;
}

int MemoryPoolComponent::getNumRows()
{
    if (m_pool == nullptr)
        return 0;
    // This count has to agree with the runs that prototypeAtRow walks through, since a row beyond
    // the last run resolves to null and shows empty cells.
    if (m_exclusive)
        return static_cast<MemoryPool::Exclusive&>(*m_pool).countUniqueInstances();
    return (int) m_pool->getPrototypes().size();
}

void MemoryPoolComponent::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    paintPoolRow(*this, g, width, height, row, selected);
}

void MemoryPoolComponent::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    bool invalid = false;
    paintPoolCell(*this, m_cellFont, g, getCellText(row, column, invalid), width, height);
}

juce::String MemoryPoolComponent::getCellText(int row, int column, bool& invalid) const
{
    invalid = false;
    auto const prototype = prototypeAtRow(row);
    if (prototype == nullptr)
        return {};
    auto const& d = prototype->m_description;
    // Columns 2 and 3 hold combo boxes and yield no text here.
    switch (column)
    {
        case 1: return prototype->m_tag;
        case 4: return d.descriptiveName;
        case 5: return d.pluginFormatName;
        case 6: return d.category;
        case 7: return d.version;
        case 8: return d.fileOrIdentifier.isEmpty() ? juce::String("Not exists") : d.fileOrIdentifier;
        // A plug-in without a unique id shows its older id instead.
        case 9: return juce::String(d.uniqueId != 0 ? d.uniqueId : d.deprecatedUid);
        case 10: return d.manufacturerName;
        default: return {};
    }
}

juce::Component* MemoryPoolComponent::refreshComponentForCell(int row, int column, bool, juce::Component* existing)
{
    auto const prototype = prototypeAtRow(row);
    if (prototype == nullptr || column < 1 || column > 3)
    {
        // The table hands over ownership of the existing component, so it must be either returned
        // or deleted on every path.
        delete existing;
        return nullptr;
    }
    if (column == 1)
    {
        return kormi::ui::CellEditableTextComponent::reuseOrCreate(existing, *this, row, 1);
    }
    // A recycled component of another type fails the cast and is replaced. The items are filled in
    // when a cell is created, while the handler and the selection are renewed on each refresh
    // because the cell may now serve another prototype.
    auto* cell = dynamic_cast<kormi::ui::CellComboComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new kormi::ui::CellComboComponent();
        if (column == 2)
        {
            cell->m_combo.addItem("Instance alive when needed", 1);
            cell->m_combo.addItem("Instance always alive", 2);
        }
        else
        {
            // An item's id equals the number of instances it stands for. The upper limit comes
            // from the settings, with 32 when there is no settings manager or no stored value.
            int const most = Highlander<Settings::Manager>::instance() != nullptr
                                 ? Highlander<Settings::Manager>::instance()->getIntValue(
                                     "ui::exclusive_memory_pool_max_instances", 32)
                                 : 32;
            for (int n = 1; n <= most; ++n)
                cell->m_combo.addItem(juce::String(n), n);
        }
    }
    // The handlers hold the prototype weakly, so a cell that is still on screen does not keep a
    // removed prototype alive.
    std::weak_ptr<Pool::Prototype> weak = prototype;
    auto* combo = &cell->m_combo;
    if (column == 2)
    {
        combo->onChange = [this, weak, combo] {
            // The refresh below reinstalls this handler: only stack copies are used after it.
            auto* table = &m_instruments;
            if (auto p = weak.lock(); p != nullptr && m_pool != nullptr)
            {
                // Combo ids start at 1, since JUCE uses 0 for no selection, so id 1 stands for
                // condition 0 and id 2 for condition 1.
                m_pool->setCondition(p.get(), combo->getSelectedId() - 1);
                table->updateContent();
                table->repaint();
            }
        };
        combo->setSelectedId(prototype->m_condition + 1, juce::sendNotificationAsync);
    }
    else
    {
        combo->onChange = [this, weak, combo] {
            auto p = weak.lock();
            if (p == nullptr || !m_exclusive)
                return;
            int const wanted = combo->getSelectedId();
            auto const& prototypes = m_pool->getPrototypes();
            // The instances are counted afresh, because the pool may have changed since the cell
            // was filled.
            int have = 0;
            for (auto it = std::find(prototypes.begin(), prototypes.end(), p);
                 it != prototypes.end() && Pool::isSamePlugin(p->m_description, (*it)->m_description); ++it)
                ++have;
            // Besides an empty selection, this stops the echo of the setSelectedId below: a cell
            // filled with 3 notifies later with wanted 3 and have 3, and no work starts.
            if (wanted <= 0 || wanted == have)
                return;
            auto pool = std::static_pointer_cast<MemoryPool::Exclusive>(m_pool);
            auto const description = p->m_description;
            auto* table = &m_instruments;
            // The task holds its own reference to the pool and a copy of the description, so it
            // depends neither on this view keeping the pool nor on the prototype p.
            IShowProgressAsync::run("", false, [pool, description, wanted](IProgress* progress) {
                pool->instancesOf(description, (unsigned) wanted, progress);
            });
            table->updateContent();
            table->repaint();
        };
        combo->setSelectedId(instancesAtRow(row), juce::sendNotificationAsync);
    }
    return cell;
}

void MemoryPoolComponent::selectedRowsChanged(int lastRow)
{
    if (m_exclusive)
        return;
    if (lastRow < 0)
    {
        if (m_pPreview != nullptr)
            m_pPreview->setInstrument(nullptr, true);
    }
    else if (auto const prototype = prototypeAtRow(lastRow); prototype != nullptr && m_pPreview != nullptr)
    {
        // Held notes are silenced before the swap, while the instrument that plays them is still
        // on the source.
        m_pPreview->midiPanic();
        // front() needs at least one route, a rule that RoutesModel::deleteKeyPressed keeps by
        // refusing to remove the last one.
        m_pPreview->setInstrument(m_pool->createInstrument(prototype, prototype->m_routes.front()), true);
    }
    // The routes table draws its rows from the instrument selected here, so it must be updated
    // before its row count is read and its first row selected.
    m_routes.updateContent();
    m_routes.repaint();
    if (lastRow >= 0 && m_routes.getNumRows() > 0)
        m_routes.selectRow(0);
}

void MemoryPoolComponent::cellClicked(int, int, juce::MouseEvent const& event)
{
    // In an exclusive view the context menu offers removal alone; otherwise it also has the
    // plug-in lists under "Replace".
    if (event.mods.isRightButtonDown())
        helperShowMenu(!m_exclusive, true, true);
}

void MemoryPoolComponent::cellDoubleClicked(int row, int, juce::MouseEvent const&)
{
    auto const prototype = prototypeAtRow(row);
    if (m_exclusive || prototype == nullptr || m_pPreview == nullptr)
        return;
    // Without a selected route the first one is used. The range test below covers a selection that
    // points past the routes of this prototype.
    int route = m_routes.getSelectedRow(0);
    if (route < 0)
    {
        route = 0;
        m_routes.selectRow(0);
    }
    if (route >= (int) prototype->m_routes.size())
        return;
    // The preview instrument is created anew with the chosen route, whereas applyRoute changes the
    // channels of the one already there.
    m_pPreview->setInstrument(m_pool->createInstrument(prototype, prototype->m_routes[(size_t) route]), true);
    showPreviewWindow();
}

void MemoryPoolComponent::showPreviewWindow()
{
    if (m_pPreview == nullptr)
        return;
    // The cast gives null both for an empty source and for an instrument that does not come from a
    // pool, and then no window opens.
    if (auto* instrument = dynamic_cast<Pool::Instrument*>(m_pPreview->getInstrument().get()))
        instrument->showWindow();
}

void MemoryPoolComponent::helperShowMenu(bool addFormats, bool asReplace, bool withRemove)
{
    // The menu is answered later, when the view may be gone, so the callback tests the pointer
    // first.
    juce::Component::SafePointer<MemoryPoolComponent> safe(this);
    makeMenu(addFormats, asReplace, withRemove)
        .showMenuAsync(juce::PopupMenu::Options(), [safe, asReplace](int result) {
            if (safe != nullptr)
                safe->onMenuResult(result, asReplace);
        });
}

juce::PopupMenu MemoryPoolComponent::makeMenu(bool addFormats, bool asReplace, bool withRemove) const
{
    juce::PopupMenu main;
    juce::PopupMenu replace;
    // The plug-in lists go into the "Replace" submenu or directly into the menu, depending on
    // asReplace; the code that fills them is the same.
    auto& target = asReplace ? replace : main;
    if (addFormats)
    {
        struct Format
        {
            char const* caption;
            char const* format;
        };
        for (auto const& f :
             { Format { "VST3", "VST3" }, Format { "Audio Unit", "AudioUnit" }, Format { "Native", "RUVI" } })
        {
#if !JUCE_MAC
            if (juce::String(f.format) == "AudioUnit")
                continue;
#endif
            // The native list starts with the sampler's item (its id is the pool's -7).
            static_assert(SelectInstrumentComponent::ID_SAMPLER == POOL_MENU_SAMPLER);
            auto menu = gglobal::getPluginMenu(f.format, 1, 0, true, nullptr);
            // A format without a menu still gets its entry, with an empty submenu.
            target.addSubMenu(f.caption, menu != nullptr ? *menu : juce::PopupMenu());
        }
        if (asReplace)
            main.addSubMenu("Replace", replace);
        if (withRemove)
            main.addSeparator();
    }
    if (withRemove)
        main.addItem(POOL_MENU_REMOVE, "Remove");
    return main;
}

void MemoryPoolComponent::onMenuResult(int result, bool asReplace)
{
    if (result == 0 || m_pool == nullptr)
        return;
    if (result == POOL_MENU_REMOVE)
    {
        deleteKeyPressed(0);
        return;
    }
    // Positive results are an index plus 1, so 4 means m_descriptions index 3. The sampler has an
    // id of its own and takes its description from OmbrixInstrument. An index outside the list
    // ends the call without a change.
    juce::PluginDescription description;
    if (result == POOL_MENU_SAMPLER)
        description = OmbrixInstrument::getPseudoDescr();
    else if (auto* manager = poolPlugins();
             manager != nullptr && result - 1 >= 0 && result - 1 < manager->m_descriptions.size())
        description = manager->m_descriptions.getReference(result - 1);
    else
        return;
    // The box is a warning and nothing more: the plug-in still goes into the pool below. The id
    // and the format must both match.
    if (description.uniqueId == POOL_LEGACY_SAMPLER_ID && description.pluginFormatName == "VST3" && !m_exclusive)
        poolBox("Warning",
                "There is no benefit of placing PLXSampler into the Shared Memory Pool. It is advised to remove it "
                "to spare resources. PLXSampler is best to be used in the Exclusive Memory Pool.");
    if (!asReplace)
    {
        addAndSelect(m_pool->add(description));
    }
    else
    {
        int const row = m_instruments.getSelectedRow(0);
        if (row >= 0)
        {
            // A prototype in use stays as it is, and refuseWhenInUse has by then logged a user and
            // refreshed the tables.
            if (auto const old = prototypeAtRow(row); old != nullptr && refuseWhenInUse(*old))
                return;
            // Deselecting first takes the instrument made from the old prototype off the preview
            // source. Selecting the row again after the replacement creates one from the new
            // prototype, even though the row number is the same.
            m_instruments.deselectAllRows();
            m_pool->replace(row, description);
            m_instruments.updateContent();
            m_instruments.selectRow(row);
        }
    }
    // The selection made above has already put the instrument on the preview source, if there is
    // one, so its window can open now.
    if (!m_exclusive)
        showPreviewWindow();
}

void MemoryPoolComponent::addAndSelect(Pool::Prototype* added)
{
    // The table must learn of the new row before that row can be selected. The new prototype is
    // looked for in the last row; when nothing was added, the selection stays where it was.
    m_instruments.updateContent();
    if (added != nullptr && getNumRows() > 0)
        m_instruments.selectRow(getNumRows() - 1);
    m_instruments.repaint();
}

// ---- Drops ------------------------------------------------------------------------------

bool MemoryPoolComponent::isInterestedInDragSource(SourceDetails const& details)
{
    auto const& d = details.description;
    // Folders in the browser can be dragged too and are refused. An item without this property
    // counts as no folder.
    if (static_cast<bool>(d.getProperty("directory", false)))
        return false;
    auto const id = d.getProperty("id", {}).toString();
    return id == "instrument" || id == "program";
}

void MemoryPoolComponent::itemDropped(SourceDetails const& details)
{
    auto const& d = details.description;
    auto* manager = poolPlugins();
    if (m_pool == nullptr || manager == nullptr || !isInterestedInDragSource(details))
        return;
    auto const id = d.getProperty("id", {}).toString();
    if (id == "instrument")
    {
        // A missing resultId becomes -1 - 5000 = -5001 and fails the range test, so the drop is
        // ignored.
        int const index = static_cast<int>(d.getProperty("resultId", -1)) - POOL_DROP_BASE;
        if (index >= 0 && index < manager->m_descriptions.size())
            addAndSelect(m_pool->add(manager->m_descriptions.getReference(index)));
        return;
    }
    // A program is a JSON file whose program.instrument object describes the instrument. A missing
    // file or property yields an empty value, which has no dynamic object, and the drop ends
    // there.
    auto const json = kormi::readJSON(juce::File(d.getProperty("value", {}).toString()));
    auto const instrument = json.getProperty("program", {}).getProperty("instrument", {});
    auto* object = instrument.getDynamicObject();
    if (object == nullptr)
        return;
    auto created = manager->createInstance<VInstrument>(*object, nullptr);
    if (created == nullptr || isAbsent(created.get()))
        return;
    addAndSelect(m_pool->add(created));
}

// ---- Renaming and removal ------------------------------------------------------------------

void MemoryPoolComponent::setCellText(int row, int column, juce::String const& text)
{
    auto const prototype = prototypeAtRow(row);
    if (column != 1 || prototype == nullptr || m_pool == nullptr)
        return;
    // This must come before the test for a taken tag, since the prototype's own tag is in the list
    // and would count as taken.
    if (text == prototype->m_tag)
        return;
    auto const& prototypes = m_pool->getPrototypes();
    bool const taken =
        std::any_of(prototypes.begin(), prototypes.end(), [&](auto const& p) { return p->m_tag == text; });
    auto refusal = nameRefusal(text, taken, "An instrument already exists with this tag");
    if (refusal.isEmpty())
    {
        // Instruments made from this prototype block the rename while they are in use, and the
        // message lists their users.
        auto const users = m_pool->usersOf([&](Pool::Instrument const& i) { return i.getPrototype() == prototype; });
        if (!users.isEmpty())
            refusal = inUseText(users);
    }
    if (refusal.isNotEmpty())
    {
        poolBox("Rename Failed", refusal);
        // The cell still shows the rejected text, and the refresh brings the old tag back.
        m_instruments.updateContent();
        m_instruments.repaint();
        return;
    }
    // The node is found by the old tag, so the lookup has to come before the prototype's tag
    // changes. Node, pool instance and prototype are renamed together; if one were left out, a
    // later findNode by the prototype's tag would miss the node.
    if (auto* node = m_pool->findNode(prototype->m_tag))
        if (auto const& instance = node->getInstrument())
        {
            instance->m_tag = text;
            node->setName(text);
        }
    prototype->m_tag = text;
    m_instruments.updateContent();
    m_instruments.repaint();
}

bool MemoryPoolComponent::refuseWhenInUse(Pool::Prototype const& prototype)
{
    // Without a node, or with one that holds no instrument, there is no pool instance that could
    // have users, and the prototype is free to go.
    auto* node = m_pool->findNode(prototype.m_tag);
    if (node == nullptr || node->getInstrument() == nullptr)
        return false;
    auto const* instance = node->getInstrument().get();
    // Users are found by the identity of the pool instance they play through. A return value of
    // true means that the caller must stop without changing the pool.
    auto const users =
        m_pool->usersOf([&](Pool::Instrument const& i) { return i.getPoolInstance().get() == instance; });
    if (users.isEmpty())
        return false;
    spdlog::critical("Cannot remove memory pool source because it is used by {0}", users[0].toStdString());
    refreshTables();
    return true;
}

void MemoryPoolComponent::refreshTables()
{
    m_instruments.updateContent();
    m_instruments.repaint();
    m_routes.updateContent();
    m_routes.repaint();
}

void MemoryPoolComponent::deleteKeyPressed(int)
{
    int const row = m_instruments.getSelectedRow(0);
    // prototypeAtRow gives null for -1, so an empty selection ends in the message below.
    auto const prototype = prototypeAtRow(row);
    if (row < 0 || prototype == nullptr)
    {
        poolBox("No Instrument Selected", "Please select the instrument you wish to remove from the memory pool",
                PoolBoxOptions::SMALL);
        return;
    }
    if (m_exclusive)
    {
        // A row of the exclusive view stands for a whole run of prototypes, and they all go
        // together.
        removeExclusive(prototype);
        return;
    }
    if (refuseWhenInUse(*prototype))
        return;
    // This takes the instrument off the preview source before its pool instance is released.
    m_instruments.deselectAllRows();
    // The node goes before the prototypes. A prototype whose instance was not created has no node,
    // and then just the list entry is removed.
    if (auto* node = m_pool->findNode(prototype->m_tag))
        m_pool->release(node);
    auto const tag = prototype->m_tag;
    m_pool->removePrototypes([&](Pool::Prototype const& p) { return p.m_tag == tag; });
    refreshTables();
}

void MemoryPoolComponent::removeExclusive(std::shared_ptr<Pool::Prototype> first)
{
    auto const& prototypes = m_pool->getPrototypes();
    // The run is collected as shared pointers up front, so the task does not walk a list that is
    // changing and the prototypes live until it is done.
    std::vector<std::shared_ptr<Pool::Prototype>> run;
    for (auto it = std::find(prototypes.begin(), prototypes.end(), first);
         it != prototypes.end() && Pool::isSamePlugin(first->m_description, (*it)->m_description); ++it)
        run.push_back(*it);
    // All instances are tested before the first one is released, so either the whole run goes or
    // nothing does.
    for (auto const& p : run)
        if (refuseWhenInUse(*p))
            return;
    m_instruments.deselectAllRows();
    // The local copy is what the task captures, which keeps the pool alive should setPool replace
    // m_pool in the meantime.
    auto pool = m_pool;
    IShowProgressAsync::run("", false, [pool, run](IProgress* progress) {
        if (progress != nullptr)
        {
            progress->value(0.0);
            progress->title("Removing Instruments...");
        }
        for (size_t k = 0; k < run.size(); ++k)
        {
            if (progress != nullptr)
                progress->message(run[k]->m_tag);
            if (auto* node = pool->findNode(run[k]->m_tag))
                pool->release(node);
            // k + 1 instances are done at this point: after the first of four the progress stands
            // at 0.25, and after the last at 1.
            if (progress != nullptr)
                progress->value((double) (k + 1) / (double) run.size());
        }
        // run has at least one entry here, since first was taken from this same list. The
        // prototypes are removed in one step once all the nodes are released.
        auto const description = run.front()->m_description;
        pool->removePrototypes(
            [&](Pool::Prototype const& p) { return Pool::isSamePlugin(description, p.m_description); });
    });
    refreshTables();
}

// ---- Routes -----------------------------------------------------------------------------

void MemoryPoolComponent::applyRoute(Pool::Route const& route)
{
    if (m_pPreview == nullptr)
        return;
    // The channels are set on the instrument already playing, so a change of route needs no new
    // instance.
    if (auto* instrument = dynamic_cast<Pool::Instrument*>(m_pPreview->getInstrument().get()))
    {
        instrument->setMidiOutputChannel(route.m_midiOutputChannel);
        instrument->setAudioInputChannel(route.m_audioInputChannel);
    }
}

void MemoryPoolComponent::addRoute()
{
    if (m_pRoutesModel == nullptr || m_pool == nullptr)
        return;
    auto const prototype = m_pRoutesModel->current();
    if (prototype == nullptr)
        return;
    // A false result means that no route was added; the user is told, and the refresh below does
    // no harm.
    if (!m_pool->addRoute(prototype.get()))
        poolBox("Memory Pool", "Cannot add route. The plug-in does not support more buses");
    m_routes.updateContent();
    m_routes.repaint();
}

std::shared_ptr<MemoryPoolComponent::Pool::Prototype> MemoryPoolComponent::RoutesModel::current() const
{
    // The routes model keeps no prototype of its own but follows the selection in the instruments
    // table, so routes must be refreshed whenever that selection or the pool changes.
    return m_owner.prototypeAtRow(m_owner.m_instruments.getSelectedRow(0));
}

int MemoryPoolComponent::RoutesModel::getNumRows()
{
    auto const prototype = current();
    return prototype != nullptr ? (int) prototype->m_routes.size() : 0;
}

void MemoryPoolComponent::RoutesModel::paintRowBackground(juce::Graphics& g, int row, int width, int height,
                                                          bool selected)
{
    paintPoolRow(m_owner, g, width, height, row, selected);
}

void MemoryPoolComponent::RoutesModel::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    bool invalid = false;
    paintPoolCell(m_owner, m_owner.m_cellFont, g, getCellText(row, column, invalid), width, height);
}

juce::String MemoryPoolComponent::RoutesModel::getCellText(int row, int column, bool& invalid) const
{
    invalid = false;
    auto const prototype = current();
    // The name is the one column painted as text; the others are covered by cell components.
    if (column != 1 || prototype == nullptr || row < 0 || row >= (int) prototype->m_routes.size())
        return {};
    return prototype->m_routes[(size_t) row].m_name;
}

juce::Component* MemoryPoolComponent::RoutesModel::refreshComponentForCell(int row, int column, bool,
                                                                           juce::Component* existing)
{
    auto const prototype = current();
    if (prototype == nullptr || row < 0 || row >= (int) prototype->m_routes.size() || column < 1 || column > 4)
    {
        delete existing;
        return nullptr;
    }
    std::weak_ptr<Pool::Prototype> weak = prototype;
    // Handlers find their route again by prototype and index on each call. m_routes is a vector,
    // so adding or removing a route can move its elements, and a stored pointer or reference would
    // dangle.
    auto routeOf = [weak, row]() -> Pool::Route* {
        auto p = weak.lock();
        return p != nullptr && row < (int) p->m_routes.size() ? &p->m_routes[(size_t) row] : nullptr;
    };
    auto const& route = prototype->m_routes[(size_t) row];
    if (column == 1)
    {
        return kormi::ui::CellEditableTextComponent::reuseOrCreate(existing, *this, row, 1);
    }
    if (column == 4)
    {
        auto* cell = dynamic_cast<kormi::ui::CellLinkComponent*>(existing);
        if (cell == nullptr)
        {
            delete existing;
            cell = new kormi::ui::CellLinkComponent();
        }
        auto* link = &cell->m_link;
        link->onClick = [routeOf, link] {
            auto* r = routeOf();
            if (r == nullptr)
                return;
            auto editor = std::make_unique<kormi::ui::InstrumentChangeComponent>(
                r->m_instrumentChange, kormi::ui::InstrumentChangeComponent::Prms { 360, 110, 7, 70, false });
            // The cell may be deleted or recycled while the pop-up is open, so the callback holds
            // the link weakly and also looks the route up again. The change is stored even if the
            // link has gone.
            juce::Component::SafePointer<juce::Component> safeLink(link);
            editor->m_callback = [routeOf, safeLink](kormi::midi::InstrumentChange const& change) {
                if (auto* edited = routeOf())
                    edited->m_instrumentChange = change;
                if (auto* button = dynamic_cast<juce::Button*>(safeLink.getComponent()))
                    if (button->getButtonText() != changeText(change))
                    {
                        button->setButtonText(changeText(change));
                        button->repaint();
                    }
            };
            // One pop-up exists at a time, so the current one is deleted before the next is
            // created; deleting null does nothing.
            delete Highlander<kormi::ui::PopUpWindow>::instance();
            new kormi::ui::PopUpWindow(editor.release(), nullptr, true);
        };
        if (link->getButtonText() != changeText(route.m_instrumentChange))
        {
            link->setButtonText(changeText(route.m_instrumentChange));
            link->repaint();
        }
        return cell;
    }
    auto* cell = dynamic_cast<kormi::ui::CellComboComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new kormi::ui::CellComboComponent();
        // The sixteen channels are the same for every route and are filled in once, unlike the
        // audio inputs further down.
        if (column == 2)
            for (int c = 1; c <= POOL_MIDI_CHANNELS; ++c)
                cell->m_combo.addItem(juce::String(c), c);
    }
    auto* combo = &cell->m_combo;
    auto& owner = m_owner;
    if (column == 2)
    {
        combo->onChange = [routeOf, combo, row, &owner] {
            auto* r = routeOf();
            // Leaving on an equal channel also ends the echo of the setSelectedId below.
            if (r == nullptr || combo->getSelectedId() == r->m_midiOutputChannel || combo->getSelectedId() <= 0)
                return;
            r->m_midiOutputChannel = combo->getSelectedId();
            // The preview plays the selected route. A change to another row is stored there and
            // takes effect when that row is selected.
            if (owner.m_routes.getSelectedRow(0) == row)
                owner.applyRoute(*r);
        };
        combo->setSelectedId(route.m_midiOutputChannel, juce::sendNotificationAsync);
        return cell;
    }
    combo->onChange = [routeOf, combo, row, &owner] {
        auto* r = routeOf();
        if (r == nullptr || combo->getSelectedId() <= 0)
            return;
        // An item's id is one above the zero-based first channel of its pair, so "3|4" has id 3
        // and stores 2.
        r->m_audioInputChannel = combo->getSelectedId() - 1;
        if (owner.m_routes.getSelectedRow(0) == row)
            owner.applyRoute(*r);
    };
    // The choice depends on the number of routes, so the list is rebuilt on each refresh. Clearing
    // without a notification keeps the handler from seeing the empty state.
    combo->clear(juce::dontSendNotification);
    // There is one stereo pair per route: three routes give "1|2", "3|4" and "5|6", with ids 1, 3
    // and 5.
    for (int k = 1; k < 2 * (int) prototype->m_routes.size(); k += 2)
        combo->addItem(juce::String(k) + "|" + juce::String(k + 1), k);
    combo->setSelectedId(route.m_audioInputChannel + 1, juce::sendNotificationAsync);
    return cell;
}

void MemoryPoolComponent::RoutesModel::selectedRowsChanged(int lastRow)
{
    auto const prototype = current();
    // The range test covers a row number that no longer fits the current prototype, and a
    // deselection arrives as -1.
    if (lastRow >= 0 && prototype != nullptr && lastRow < (int) prototype->m_routes.size())
        m_owner.applyRoute(prototype->m_routes[(size_t) lastRow]);
}

void MemoryPoolComponent::RoutesModel::deleteKeyPressed(int)
{
    auto const prototype = current();
    if (prototype == nullptr)
        return;
    // Creating the preview instrument takes the first route without a test, so the list must not
    // become empty.
    if (prototype->m_routes.size() == 1)
    {
        poolBox("Cannot Remove Route", "Each instrument in the memory pool should have at least one route");
        return;
    }
    int const row = m_owner.m_routes.getSelectedRow(0);
    if (row < 0)
        return;
    if (row < (int) prototype->m_routes.size())
        prototype->m_routes.erase(prototype->m_routes.begin() + row);
    m_owner.m_routes.updateContent();
    m_owner.m_routes.repaint();
}

void MemoryPoolComponent::RoutesModel::setCellText(int row, int column, juce::String const& text)
{
    auto const prototype = current();
    if (column != 1 || prototype == nullptr || row < 0 || row >= (int) prototype->m_routes.size())
        return;
    auto& route = prototype->m_routes[(size_t) row];
    // As with tags, the route's own name would otherwise be found in the list and count as taken.
    if (text == route.m_name)
        return;
    // Names have to be unique within one prototype; routes of different instruments may share a
    // name.
    bool const taken = std::any_of(prototype->m_routes.begin(), prototype->m_routes.end(),
                                   [&](auto const& r) { return r.m_name == text; });
    auto refusal = nameRefusal(text, taken, "A route already exists with this name");
    if (refusal.isEmpty() && m_owner.m_pool != nullptr)
    {
        auto const name = route.m_name;
        // An instrument counts as a user when both its prototype and its route name match, so a
        // route can be renamed while other routes of the same prototype are in use. This
        // comparison needs the old name, which changes further down.
        auto const users = m_owner.m_pool->usersOf(
            [&](Pool::Instrument const& i) { return i.getPrototype() == prototype && i.getRouteName() == name; });
        if (!users.isEmpty())
            refusal = inUseText(users);
    }
    if (refusal.isNotEmpty())
    {
        poolBox("Rename Failed", refusal);
        m_owner.m_routes.updateContent();
        m_owner.m_routes.repaint();
        return;
    }
    route.m_name = text;
    m_owner.m_routes.updateContent();
    m_owner.m_routes.repaint();
}
} // namespace vantelo::ui
