/*
 * Shows the slots of the current bank as two rows of buttons and carries out what a recalled
 * memory asks for. Reports from the banks are moved to the message thread, where update() derives
 * a button's caption, colour and light from its slot. In the other direction a click asks the
 * slot's entry to set itself, and set() sorts a request by folder, melody part or browser.
 * Clearing and dropping go through the banks, whose reports then bring the button up to date, so
 * the buttons hold no assignment of their own.
 */
#include "vantelo/ui/arranger/ArrangerMemories.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/resources/GMFiles.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"
#include "kormi/ui/TreeSoleView.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"
#include "vantelo/ui/mixer/MixerComponent.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace vantelo::ui
{
namespace
{
namespace arranger_memories
{
// Asks the banks for their current bank instead of using the copy in Memories, which changes only
// once a report has reached the message thread. Null stands for no banks, no bank or an empty slot
// alike. The shared pointer keeps the entry alive for the caller even if the bank is replaced
// meanwhile.
std::shared_ptr<Bank::Memory const> filledSlot(size_t index)
{
    auto* banks = Highlander<Banks>::instance();
    auto bank = banks != nullptr ? banks->getBank() : nullptr;
    return bank != nullptr ? bank->getMemory(index) : nullptr;
}

// The strings are compared with the track names of the arranger's melody in set(), so they must
// match those exactly. Null means that the type is not tied to a melody part.
char const* melodySourceOf(Resource::Type type)
{
    switch (type)
    {
        case Resource::ProgramLH1: return "Left";
        case Resource::ProgramRH1: return "Right 1";
        case Resource::ProgramRH2: return "Right 2";
        case Resource::ProgramRH3: return "Right 3";
        case Resource::Unknown:
        case Resource::Style:
        case Resource::Preset:
        case Resource::Program:
        case Resource::ProgramGM:
        case Resource::ProgramGeneric:
        case Resource::Song:
        case Resource::Audio:
        case Resource::AudioLoop:
        case Resource::Pattern:
        case Resource::Bank:
        case Resource::Lyrics:
        case Resource::Pad:
        case Resource::Bundle: break;
    }
    return nullptr;
}

/** The page's view that shows a folder memory's browser. */
int folderView(Resource::Type type)
{
    switch (type)
    {
        case Resource::Style:
        // Loops go to the styles view because browserOf() gives them the style browser.
        case Resource::AudioLoop: return ArrangerComponent::STYLES_VIEW;
        case Resource::Preset: return ArrangerComponent::PRESETS_VIEW;
        case Resource::Song: return ArrangerComponent::SONGS_VIEW;
        case Resource::Audio: return ArrangerComponent::AUDIO_VIEW;
        case Resource::Pattern: return ArrangerComponent::PATTERNS_VIEW;
        case Resource::Bank: return ArrangerComponent::BANKS_VIEW;
        case Resource::Lyrics: return ArrangerComponent::LYRICS_VIEW;
        case Resource::Pad: return ArrangerComponent::PADS_VIEW;
        case Resource::Unknown:
        case Resource::Program:
        case Resource::ProgramLH1:
        case Resource::ProgramRH1:
        case Resource::ProgramRH3:
        case Resource::ProgramRH2:
        case Resource::ProgramGM:
        case Resource::ProgramGeneric:
        case Resource::Bundle: break;
    }
    return ArrangerComponent::INSTRUMENTS_VIEW; // the programs, GM and generic maps
}

juce::String const INSTRUMENT_REFUSED =
    "You may not assign a plug-in instrument directly.\n"
    "You should instead create a program from the instrument and assign the program.";
} // namespace arranger_memories
} // namespace

//==============================================================================
ArrangerComponent::Memories::Memories()
{
    setName("Bank memories");
    // One static pointer serves all memories, so the object built last is the one registered.
    Bank::Memory::m_pSet = this;
    auto* banks = Highlander<Banks>::instance();
    // Must come before the loop, as update() reads each slot from m_spBank.
    m_spBank = banks != nullptr ? banks->getBank() : nullptr;
    for (size_t i = 0; i < COUNT; ++i)
    {
        auto& m = *m_memories.emplace_back(std::make_unique<Memory>(i));
        update(m);
        addAndMakeVisible(m);
    }
    // Registered last, so a report finds all the buttons in place.
    if (banks != nullptr)
        banks->addListener(this);
}

ArrangerComponent::Memories::~Memories()
{
    if (auto* banks = Highlander<Banks>::instance())
        banks->removeListener(this);
    // Cleared only if it still points here; another object may have registered itself since, and
    // its registration must survive.
    if (Bank::Memory::m_pSet == this)
        Bank::Memory::m_pSet = nullptr;
    m_spBank.reset();
    while (!m_memories.empty())
        m_memories.pop_back();
}

void ArrangerComponent::Memories::resized()
{
    juce::Grid grid;
    // Half as many columns as buttons over two equal rows: sixteen buttons give eight columns,
    // filled row by row, so the ninth starts the second row.
    for (int c = 0; c < COUNT / 2; ++c)
        grid.templateColumns.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
    grid.templateRows.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
    grid.templateRows.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
    grid.columnGap = juce::Grid::Px(GAP);
    grid.rowGap = juce::Grid::Px(GAP);
    for (auto const& m : m_memories)
        grid.items.add(juce::GridItem(*m));
    // The margin is left, right and below, with none on top. The lower limit of 0 keeps the area
    // from turning negative while the component is smaller than its margins.
    grid.performLayout(juce::Rectangle<int>(GAP, 0, std::max(getWidth() - 2 * GAP, 0), std::max(getHeight() - GAP, 0)));
}

void ArrangerComponent::Memories::updateAll()
{
    for (auto const& m : m_memories)
    {
        update(*m);
        // The fill colour and the gradient are plain fields, and writing them does not redraw the
        // button.
        m->repaint();
    }
}

void ArrangerComponent::Memories::onBankSet(std::shared_ptr<Bank> bank)
{
    // The bank is captured by value, so it stays alive until the message thread has taken it over.
    onMessageThreadOf(this, [bank](Memories& self) {
        self.m_spBank = bank;
        self.updateAll();
    });
}

void ArrangerComponent::Memories::onMemorySet(std::shared_ptr<Bank>, Bank::Memory const*)
{
    // All the buttons are redone, not just the one recalled, because the one lit before has to go
    // out as well.
    onMessageThreadOf(this, [](Memories& self) { self.updateAll(); });
}

void ArrangerComponent::Memories::onBankMemoryAssigned(Resource::Type, juce::File const&, size_t index)
{
    // An assignment and a clearing need the same work: the slot is read afresh and its button
    // shows whatever is there now.
    onBankMemoryDeasssigned(index);
}

void ArrangerComponent::Memories::onBankMemoryDeasssigned(size_t index)
{
    onMessageThreadOf(this, [index](Memories& self) {
        // The index comes from the report and is checked against the buttons here, so one beyond
        // the last is ignored.
        if (index >= self.m_memories.size())
            return;
        // The bank a slot changed in is the banks' current one.
        if (auto* banks = Highlander<Banks>::instance())
            self.m_spBank = banks->getBank();
        self.update(*self.m_memories[index]);
        self.m_memories[index]->repaint();
    });
}

void ArrangerComponent::Memories::update(Memory& button)
{
    auto const entry = m_spBank != nullptr ? m_spBank->getMemory(button.m_index) : nullptr;
    if (entry == nullptr)
    {
        // Slots count from 0 and captions from 1: the empty slot 0 shows "1".
        button.setText(juce::String(button.m_index + 1));
        button.inner()->setTooltip({});
        button.m_fillColour = kormi::ui::Constants::Color::BACKGROUND_TAB;
        button.m_gradientFactor = 0.5f;
        button.setToggleState(false, false);
        return;
    }
    auto const file = Resource::relativeToAbsolute(entry->m_type, entry->m_relativePath);
    int program = 0;
    juce::String name;
    GetGMFileInfo(file, program, name);
    // A name found by GetGMFileInfo() wins; without one the file name is used less its extension,
    // so "Waltz.abc" shows as "Waltz".
    auto const caption = name.isNotEmpty() ? name : file.getFileNameWithoutExtension();
    button.setText(caption);
    // A long name is cut to the button's width (sixteen buttons share the row): the whole
    // name shows as the button's tooltip.
    button.inner()->setTooltip(caption);
    auto* browser = browserOf(entry->m_type);
    button.m_fillColour =
        browser != nullptr ? browser->fileFilter().m_colour : juce::Colour(kormi::ui::Constants::Color::BACKGROUND_TAB);
    // The stronger gradient tells a folder memory from a file memory of the same colour.
    button.m_gradientFactor = file.isDirectory() ? 0.8f : 0.5f;
    auto* banks = Highlander<Banks>::instance();
    auto const active = banks != nullptr ? banks->getActiveMemory().memory : nullptr;
    // Compares the entries themselves and not their files: when two slots hold the same file, only
    // the recalled one lights up.
    button.setToggleState(active != nullptr && active == entry, true);
}

// Types that share a browser with another type are translated first; the rest are looked up as
// they are. Callers must be ready for null.
FileTreeComponentBase* ArrangerComponent::Memories::browserOf(Resource::Type type)
{
    switch (type)
    {
        case Resource::ProgramGM:
        case Resource::ProgramGeneric:
        case Resource::AudioLoop:
        case Resource::Bundle: return SearchResourcesComponent::browserFor(Resource::Style);
        case Resource::ProgramLH1:
        case Resource::ProgramRH1:
        case Resource::ProgramRH2:
        case Resource::ProgramRH3: return SearchResourcesComponent::browserFor(Resource::Program);
        case Resource::Unknown:
        case Resource::Style:
        case Resource::Preset:
        case Resource::Program:
        case Resource::Song:
        case Resource::Audio:
        case Resource::Pattern:
        case Resource::Bank:
        case Resource::Lyrics:
        case Resource::Pad: break;
    }
    return SearchResourcesComponent::browserFor(type);
}

void ArrangerComponent::Memories::set(Resource::Type type, juce::File const& file, bool commandHeld)
{
    // Folders are dealt with before the type is looked at, so a folder stored for a melody part
    // opens in its browser and is not loaded as a program.
    if (file.getFullPathName().isNotEmpty() && file.isDirectory())
    {
        showFolder(type, file);
        return;
    }
    if (auto const* sourceName = arranger_memories::melodySourceOf(type))
    {
        auto* a = Highlander<Arranger>::instance();
        auto* p = a != nullptr ? a->preset() : nullptr;
        AudioSource* source = nullptr;
        // Empty track entries are skipped. The loop runs to the end, so of several tracks with the
        // same name the last is taken.
        if (p != nullptr && p->m_pMelody != nullptr)
            for (auto* track : p->m_pMelody->m_tracks)
                if (track != nullptr && track->getName() == sourceName)
                    source = track;
        // Without the named part nothing is loaded; the program does not fall back to another
        // track.
        if (source == nullptr)
        {
            spdlog::warn("Cannot set program {0}: no melody source {1}", file.getFullPathName().toStdString(),
                         sourceName);
            return;
        }
        MixerComponent::Source::loadProgram(*source, file);
        return;
    }
    switch (type)
    {
        case Resource::Style:
        case Resource::Preset:
        case Resource::Program:
        case Resource::Song:
        case Resource::Audio:
        case Resource::Pattern:
        case Resource::Bank:
        case Resource::Lyrics:
        case Resource::Pad:
            if (auto* browser = browserOf(type))
                browser->setFile(file, commandHeld);
            break;
        // A file of one of these types has no action here and is passed over silently.
        case Resource::Unknown:
        case Resource::ProgramLH1:
        case Resource::ProgramRH1:
        case Resource::ProgramRH3:
        case Resource::ProgramRH2:
        case Resource::ProgramGM:
        case Resource::ProgramGeneric:
        case Resource::AudioLoop:
        case Resource::Bundle: break;
    }
}

// Works only with a browser in paged view, whose list can select an entry by its full path. Each
// failure is logged and leaves the page as it was, since the view is switched only after the
// folder has been found.
void ArrangerComponent::Memories::showFolder(Resource::Type type, juce::File const& folder)
{
    auto* browser = browserOf(type);
    auto* list = browser != nullptr && (browser->m_viewFlags & FileTreeComponentBase::VIEW_PAGED) != 0
                     ? browser->m_pSoleView.get()
                     : nullptr;
    if (list == nullptr)
    {
        spdlog::error("Only list view supports bank memories as directories");
        return;
    }
    if (!list->setCurrentItemByUniqueName(folder.getFullPathName()))
    {
        spdlog::error("Cannot find file {0}", folder.getFullPathName().toStdString());
        return;
    }
    // The browser comes to the front as it is: not back to its top level.
    if (auto* page = Highlander<ArrangerComponent>::instance())
    {
        // The flag is off just for the call to selectView() and then gets its former value back,
        // so later selections behave as before.
        auto const reselect = std::exchange(page->m_reselectView, false);
        page->selectView(arranger_memories::folderView(type));
        page->m_reselectView = reselect;
    }
}

//==============================================================================
ArrangerComponent::Memories::Memory::Memory(size_t index, bool bankFunction)
    : m_index(index), m_fillColour(kormi::ui::Constants::Color::BACKGROUND_TAB)
{
    inner()->setToggleable(true);
    // A click must not light the button by itself: update() alone decides that, from the banks'
    // active memory.
    inner()->setClickingTogglesState(false);
    if (bankFunction)
        func(FIRST_FUNCTION + static_cast<int>(index));
}

void ArrangerComponent::Memories::Memory::getFillColours(juce::Colour& top, juce::Colour&, juce::Colour&)
{
    // The other two colours stay as the caller passed them.
    top = m_fillColour;
}

void ArrangerComponent::Memories::Memory::clicked(juce::ModifierKeys const& modifiers)
{
    if (modifiers.isRightButtonDown())
    {
        // The menu answers after this method has returned, when the button may be gone, hence the
        // safe pointer. A menu closed without a choice reports 0 and changes nothing.
        juce::Component::SafePointer<Memory> safe(this);
        menu().showMenuAsync(juce::PopupMenu::Options().withMousePosition(), [safe](int chosen) {
            if (chosen == 1 && safe != nullptr)
                safe->clear();
        });
        return;
    }
    // An empty slot ignores the click. The local pointer holds the entry while it is being set,
    // which matters for a memory that brings in another bank.
    if (auto const entry = arranger_memories::filledSlot(m_index))
        entry->set(juce::ModifierKeys::currentModifiers.isCommandDown());
}

juce::PopupMenu ArrangerComponent::Memories::Memory::menu()
{
    juce::PopupMenu m;
    // The number 1 is what clicked() checks for. An empty slot shows the item greyed out.
    m.addItem(1, "Clear", arranger_memories::filledSlot(m_index) != nullptr);
    return m;
}

void ArrangerComponent::Memories::Memory::clear()
{
    auto* banks = Highlander<Banks>::instance();
    if (banks == nullptr || banks->getBank() == nullptr)
    {
        spdlog::critical("Cannot deassign from memory because there is no active bank");
        return;
    }
    // The button is not touched here; it changes when the banks report the slot through
    // onBankMemoryDeasssigned().
    banks->deassignMemory(m_index);
}

void ArrangerComponent::Memories::Memory::assign(Resource::Type type, juce::File const& file)
{
    auto* banks = Highlander<Banks>::instance();
    // Held for the whole method, because the slot is read back and the bank's file is named after
    // the assignment.
    auto const bank = banks != nullptr ? banks->getBank() : nullptr;
    if (bank == nullptr)
    {
        spdlog::critical("Cannot assign in memory because there is no active bank");
        return;
    }
    banks->assignMemory(m_index, type, file);
    // The banks keep the slot as it was when the file could not be written: say so.
    auto const stored = bank->getMemory(m_index);
    // Success is judged by reading the slot back. If it held song A and song B was dropped but not
    // stored, the path is still A's, so the message appears. The path is made relative first, as
    // the slot stores it in that form.
    if (stored == nullptr || stored->m_type != type
        || stored->m_relativePath != Resource::absoluteToRelative(type, file))
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
        kormi::ui::MsgBox::show("Error", "Failed to write memory bank " + bank->getFile().getFullPathName(), options,
                                nullptr);
    }
}

bool ArrangerComponent::Memories::Memory::isInterestedInDragSource(SourceDetails const& details)
{
    // An instrument is let in although it cannot be stored, so that itemDropped() can explain why.
    // The comparison is case-sensitive, and a drag without an "id" gives an empty string, which is
    // not in the list.
    static juce::StringArray const ids {
        "style", "song", "program", "instrument", "preset", "lyrics", "bank", "audio"
    };
    return ids.contains(details.description.getProperty("id", juce::String()).toString(), false);
}

juce::PopupMenu ArrangerComponent::Memories::Memory::programMenu(juce::File const& file)
{
    juce::PopupMenu m;
    juce::Component::SafePointer<Memory> safe(this);
    auto const item = [&](char const* text, Resource::Type type) {
        // The actions run after this method has returned, so they hold the file and the safe
        // pointer by value. Each item carries its own action, so the menu can be shown without a
        // result callback.
        m.addItem(text, [safe, type, file] {
            if (safe != nullptr)
                safe->assign(type, file);
        });
    };
    item("Selected Track", Resource::Program);
    m.addSeparator();
    item("Left Hand 1", Resource::ProgramLH1);
    item("Right Hand 1", Resource::ProgramRH1);
    item("Right Hand 2", Resource::ProgramRH2);
    item("Right Hand 3", Resource::ProgramRH3);
    m.addSeparator();
    m.addItem("Cancel", [] {});
    return m;
}

void ArrangerComponent::Memories::Memory::itemDropped(SourceDetails const& details)
{
    auto const id = details.description.getProperty("id", juce::String()).toString();
    if (id == "instrument")
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
        kormi::ui::MsgBox::show("Error", arranger_memories::INSTRUMENT_REFUSED, options, nullptr);
        return;
    }
    auto const type = Resource::fromString(id);
    juce::File const file(details.description.getProperty("value", juce::String()).toString());
    // A single program needs the user to say which part it is for, so the menu does the assigning.
    // A folder skips the question, because recalling it opens a browser whatever the part. A
    // missing "directory" property counts as a file.
    if (type == Resource::Program && !static_cast<bool>(details.description.getProperty("directory", false)))
    {
        programMenu(file).showMenuAsync(juce::PopupMenu::Options().withMousePosition());
        return;
    }
    assign(type, file);
}
} // namespace vantelo::ui
