/*
 * Fills, links, removes and shows the preset memories of the arranger's current style. A memory is
 * an entry of the style's m_presets: void when empty, a small object naming a file when
 * referenced, or a whole preset when embedded. Dropped files go through assign() into one of the
 * last two forms, and menu actions change entries in place; assigning, removing and pre-selecting
 * then write the style's preset chunk. The controller's updateStylePresets() and
 * selectStylePreset(), defined here too, turn the entries into captions, colours and lamps.
 */
#include "vantelo/ui/arranger/StyleMemoryButton.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/Highlander.h"
#include "kormi/JSON.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace style_memory_button
{
using Preset = IArranger::Preset;

// The referenced and embedded numbers are saved in the settings as the user's "Always" choice, so
// changing one changes what stored settings mean.
constexpr int PRESET_ASK = 0;
constexpr int PRESET_REFERENCED = 1;
constexpr int PRESET_EMBEDDED = 2;

/** Memory n's slot of the style, or null when the style has no such slot. */
juce::var* slotOf(Style& style, int n)
{
    // The pointer leads into the style's own vector, so it is good for the moment: menu actions
    // ask for it anew instead of keeping it.
    return n >= 0 && n < static_cast<int>(style.m_presets.size()) ? &style.m_presets[static_cast<size_t>(n)] : nullptr;
}

bool isEmpty(juce::var const& slot)
{
    // "Remove" empties a memory by storing a void var, which this test then recognises.
    return slot.isVoid() || slot.isUndefined();
}

/** The browser whose file colour a reference of that kind takes, or null. */
FileTreeComponentBase* browserOfKind(Resource::Type type)
{
    switch (type)
    {
        case Resource::Preset:
        case Resource::Bundle: return SearchResourcesComponent::browserFor(Resource::Preset);
        case Resource::Program:
        case Resource::ProgramLH1:
        case Resource::ProgramRH1:
        case Resource::ProgramRH3:
        case Resource::ProgramRH2: return SearchResourcesComponent::browserFor(Resource::Program);
        case Resource::Song:
        case Resource::Audio:
        case Resource::Pattern:
        case Resource::Bank:
        case Resource::Lyrics:
        case Resource::Pad: return SearchResourcesComponent::browserFor(type);
        case Resource::Style:
        case Resource::ProgramGM:
        case Resource::ProgramGeneric:
        case Resource::AudioLoop: return SearchResourcesComponent::browserFor(Resource::Style);
        case Resource::Unknown: break;
    }
    return nullptr;
}

juce::Colour colourOfKind(Resource::Type type)
{
    auto* browser = browserOfKind(type);
    return browser != nullptr ? browser->fileFilter().m_colour
                              : juce::Colour(kormi::ui::Constants::Color::BACKGROUND_TAB);
}

/** Rewrites the style's preset chunk (a refusal is shown). */
void writePresets(Style const& style)
{
    CommandTarget::writeStyleChunk(style, true);
}

void refresh(int n)
{
    if (auto* controller = Highlander<ArrangerComponent::Controller>::instance())
        controller->updateStylePresets(n);
}

/** The style as the arranger holds it now, when it is still the one asked about. */
std::shared_ptr<Style> stillCurrent(std::weak_ptr<Style> const& asked, char const* action)
{
    // The menu holds the style weakly, so an open menu does not keep it alive. Comparing with the
    // arranger's present style stops an action meant for one style from changing the next one.
    auto const style = asked.lock();
    if (style != nullptr && style == StyleMemoryButton::style())
        return style;
    spdlog::warn("Style memory {0} ignored: the arranger's style has changed", action);
    return nullptr;
}
} // namespace style_memory_button
} // namespace

StyleMemoryButton::StyleMemoryButton(int n) : ArrangerComponent::Memories::Memory(static_cast<size_t>(n), false)
{
    setText(juce::String(n + 1));
}

std::shared_ptr<Style> StyleMemoryButton::style()
{
    auto* a = Highlander<Arranger>::instance();
    auto* p = a != nullptr ? a->preset() : nullptr;
    // Returned as a shared pointer, so the caller's copy keeps the style alive even if the
    // arranger moves to another one meanwhile.
    return p != nullptr ? p->m_pStyle : nullptr;
}

void StyleMemoryButton::show(juce::PopupMenu const& menu) const
{
    ViewServices::of(this).showMenu(menu, juce::PopupMenu::Options().withMousePosition());
}

void StyleMemoryButton::clicked(juce::ModifierKeys const& modifiers)
{
    if (modifiers.isLeftButtonDown())
    {
        // A click on an empty memory goes to the page too; the right click alone asks for a style,
        // without which the menu would have no entries.
        if (auto* page = Highlander<ArrangerComponent>::instance())
            page->selectStylePreset(number());
    }
    else if (modifiers.isRightButtonDown() && style() != nullptr)
        show(menu());
}

bool StyleMemoryButton::isInterestedInDragSource(SourceDetails const& details)
{
    return ArrangerComponent::Memories::Memory::isInterestedInDragSource(details);
}

juce::PopupMenu StyleMemoryButton::menu()
{
    using namespace style_memory_button;
    juce::PopupMenu m;
    auto const current = style();
    if (current == nullptr)
        return m;
    auto const n = number();
    auto* slot = slotOf(*current, n);
    if (slot == nullptr || isEmpty(*slot))
    {
        m.addItem("New...", [n, &services = ViewServices::of(this)] { CommandTarget::saveStylePreset(n, services); });
        return m;
    }
    std::weak_ptr<Style> asked = current;

    m.addItem("Pre-Select", true, Preset::isPreselect(*slot), [asked, n] {
        // Style and slot are fetched again when the entry runs: the tick shows the state at
        // opening, which may have changed since.
        auto const s = stillCurrent(asked, "Pre-Select");
        auto* own = s != nullptr ? slotOf(*s, n) : nullptr;
        if (own == nullptr || isEmpty(*own))
            return;
        // Read before the loop, which overwrites it. At most one memory stays pre-selected: with 2
        // set, choosing 5 clears 2 and sets 5, and choosing 5 again clears that as well.
        auto const wasSet = Preset::isPreselect(*own);
        for (int i = 0; i < static_cast<int>(s->m_presets.size()); ++i)
        {
            auto& other = s->m_presets[static_cast<size_t>(i)];
            if (!isEmpty(other))
                Preset::setPreselect(other, !wasSet && i == n);
        }
        writePresets(*s);
    });

    juce::PopupMenu links;
    for (auto* section : current->m_sections)
    {
        if (section == nullptr)
            continue;
        auto* target = section;
        links.addItem(section->m_name, true, section->m_preset == n, [asked, target, n] {
            auto const s = stillCurrent(asked, "Link To");
            // The section may have been deleted while the menu was open, so its bare pointer is
            // looked for in the style's list before it is used.
            if (s == nullptr || std::find(s->m_sections.begin(), s->m_sections.end(), target) == s->m_sections.end())
                return;
            // A link to any memory goes; only an unlinked section is linked here.
            target->m_preset = target->m_preset < 0 ? n : -1;
            // The link lives in the section, not in the memory, so the style is marked as modified
            // and the preset chunk is not written. A section linked to 3 and chosen in memory 1's
            // menu goes to -1; chosen again, it goes to 1.
            s->m_modified = true;
        });
    }
    m.addSubMenu("Link To", links);
    m.addSeparator();
    // A referenced memory holds a path and no preset data of its own, so "Edit..." is left to
    // embedded ones.
    if (!Preset::memory(*slot, nullptr, nullptr))
        m.addItem("Edit...", [n, &services = ViewServices::of(this)] { CommandTarget::saveStylePreset(n, services); });
    m.addItem("Remove", [asked, n] {
        auto const s = stillCurrent(asked, "Remove");
        auto* own = s != nullptr ? slotOf(*s, n) : nullptr;
        if (own == nullptr)
            return;
        *own = juce::var();
        writePresets(*s);
        refresh(n);
    });
    return m;
}

juce::PopupMenu StyleMemoryButton::presetMenu(juce::File const& file)
{
    using namespace style_memory_button;
    juce::Component::SafePointer<StyleMemoryButton> safe(this);
    auto const act = [safe, file](int choice, bool always) {
        return [safe, file, choice, always] {
            // The default is saved before the button is checked, so an "Always" choice counts even
            // when the button has gone and the file is not assigned.
            if (always)
                if (auto* manager = Highlander<Settings::Manager>::instance())
                {
                    manager->setValue(Settings::Id::style_memories_default, choice);
                    manager->save();
                }
            if (safe == nullptr)
                return;
            if (choice == PRESET_EMBEDDED)
                safe->assignAsPresetData(file);
            else
                safe->assignAsPath(Resource::Preset, file);
        };
    };
    juce::PopupMenu m;
    m.addItem("Referenced (Recommended)", act(PRESET_REFERENCED, false));
    m.addItem("Embedded", act(PRESET_EMBEDDED, false));
    juce::PopupMenu always;
    always.addItem("Referenced (Recommended)", act(PRESET_REFERENCED, true));
    always.addItem("Embedded", act(PRESET_EMBEDDED, true));
    m.addSubMenu("Always", always);
    return m;
}

void StyleMemoryButton::assign(Resource::Type type, juce::File const& file)
{
    using namespace style_memory_button;
    if (style() == nullptr)
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
        kormi::ui::MsgBox::show("Cannot Assign",
                                "A style must be set to the Arranger in order to assign a style preset to it", options,
                                nullptr);
        return;
    }
    if (type != Resource::Preset)
    {
        assignAsPath(type, file);
        return;
    }
    switch (Settings::getInt(Settings::Id::style_memories_default))
    {
        case PRESET_REFERENCED: assignAsPath(Resource::Preset, file); break;
        case PRESET_EMBEDDED: assignAsPresetData(file); break;
        // PRESET_ASK and any unexpected value end here, so an unknown setting leads to the
        // question and not to a silent choice.
        default: show(presetMenu(file)); break;
    }
}

void StyleMemoryButton::assignAsPath(Resource::Type type, juce::File const& file)
{
    using namespace style_memory_button;
    auto const s = style();
    auto* slot = s != nullptr ? slotOf(*s, number()) : nullptr;
    if (slot == nullptr)
        return;
    // The var takes over the reference-counted object, so nothing is deleted by hand. The kind is
    // stored beside the path because the path is made relative for that kind.
    auto* object = new juce::DynamicObject();
    object->setProperty("is_memory", true);
    object->setProperty("type", Resource::toString(type));
    object->setProperty("relative_path", Resource::absoluteToRelative(type, file));
    *slot = juce::var(object);
    refresh(number());
    writePresets(*s);
}

// Used when a preset states no flags of its own: the keys present tell what it holds. A file with
// "tempo", and with "melody" in its mixer, gives FLAG_TEMPO | FLAG_MELODY. Apart from the split
// note and the mixer object, the values under the keys are not looked at.
unsigned int StyleMemoryButton::flagsOfKeys(juce::var const& preset)
{
    static constexpr std::pair<char const*, unsigned int> KEYS[] = {
        { "style", IArranger::Preset::FLAG_STYLE },
        { "tempo", IArranger::Preset::FLAG_TEMPO },
        { "transposition", IArranger::Preset::FLAG_TRANSPOSITION },
        { "key_note", IArranger::Preset::FLAG_KEY_NOTE },
        { "keyboard_octave", IArranger::Preset::FLAG_OCTAVE },
        { "syncro", IArranger::Preset::FLAG_SYNCRO },
        { "lyrics", IArranger::Preset::FLAG_LYRICS },
        { "percussion_only", IArranger::Preset::FLAG_CHORDS },
        { "pads", IArranger::Preset::FLAG_PADS },
    };
    // "pads" occurs at both levels with a different flag: at the top it sets FLAG_PADS, inside the
    // mixer FLAG_PADS_MIXER.
    static constexpr std::pair<char const*, unsigned int> MIXER_KEYS[] = {
        { "melody", IArranger::Preset::FLAG_MELODY },     { "physical", IArranger::Preset::FLAG_PHYSICAL },
        { "style", IArranger::Preset::FLAG_STYLE_MIXER }, { "master", IArranger::Preset::FLAG_MASTER },
        { "returns", IArranger::Preset::FLAG_RETURNS },   { "pads", IArranger::Preset::FLAG_PADS_MIXER },
    };
    unsigned int flags = 0;
    for (auto const& [key, flag] : KEYS)
        if (preset.hasProperty(key))
            flags |= flag;
    // Here the value counts as well, since -1 under the key means no split note.
    if (preset.hasProperty("keyboard_split_note")
        && kormi::jsonIntChecked(preset.getProperty("keyboard_split_note", -1), -1, "a preset's split note") != -1)
        flags |= IArranger::Preset::FLAG_SPLIT_NOTE;
    if (auto const mixer = preset.getProperty("mixer", juce::var()); mixer.isObject())
        for (auto const& [key, flag] : MIXER_KEYS)
            if (mixer.hasProperty(key))
                flags |= flag;
    return flags;
}

void StyleMemoryButton::assignAsPresetData(juce::File const& file)
{
    using namespace style_memory_button;
    auto const s = style();
    auto* slot = s != nullptr ? slotOf(*s, number()) : nullptr;
    if (slot == nullptr)
        return;
    // Parsed aside: only a JSON object replaces what the memory held.
    auto const read = kormi::readJSON(file);
    // juce::var calls an array an object too: only a real object is taken.
    auto* object = read.getDynamicObject();
    if (object == nullptr || read.isArray())
    {
        spdlog::critical("Failed to read preset {0}: {1}", file.getFullPathName().toStdString(),
                         read.isVoid() ? "the file cannot be read as JSON" : "the file holds no JSON object");
        return;
    }
    auto presetFlags = Preset::flags(read, 0);
    if (presetFlags == 0)
        presetFlags = flagsOfKeys(read);
    auto* header = new juce::DynamicObject();
    header->setProperty("name", file.getFileNameWithoutExtension());
    header->setProperty("flags", static_cast<int>(presetFlags));
    // object points into read, so this header is part of what goes into the slot below. It
    // replaces any "this" the file had with the file's name and the flags found above.
    object->setProperty("this", juce::var(header));
    *slot = read;
    writePresets(*s);
    refresh(number());
    spdlog::info("Preset {0} data has been copied to style preset {1}",
                 file.getFileNameWithoutExtension().toStdString(), number());
}

void ArrangerComponent::Controller::updateStylePresets(int n)
{
    using namespace style_memory_button;
    int position = 0;
    MidiController::Output::AntiSpam batch(nullptr, position);
    auto const s = StyleMemoryButton::style();
    auto const showEmpty = [this](int i, bool lampsFollow) {
        auto& b = button(STYLE_MEMORY_FIRST + i);
        b.setText(juce::String(i + 1));
        // The fill colour belongs to Memory and not to the general button, hence the cast; a cell
        // of another type keeps its colour.
        if (auto* memory = dynamic_cast<Memories::Memory*>(&b))
            memory->m_fillColour = juce::Colour(kormi::ui::Constants::Color::BACKGROUND_TAB);
        b.setToggleState(false, lampsFollow);
        b.repaint();
    };
    // Without a style the whole row is reset, whichever n was asked for.
    if (s == nullptr)
    {
        for (int i = 0; i < STYLE_MEMORIES; ++i)
            showEmpty(i, false);
        return;
    }
    auto const step = [&](int i) {
        auto* slot = slotOf(*s, i);
        if (slot == nullptr || isEmpty(*slot))
        {
            showEmpty(i, false);
            return;
        }
        auto& b = button(STYLE_MEMORY_FIRST + i);
        b.setText(Preset::name(*slot, {}));
        if (auto* memory = dynamic_cast<Memories::Memory*>(&b))
        {
            Resource::Type type = Resource::Unknown;
            juce::File file;
            // True for a reference, with its kind and file filled in for colour and gradient;
            // false is taken as embedded data.
            if (Preset::memory(*slot, &type, &file))
            {
                memory->m_fillColour = colourOfKind(type);
                memory->m_gradientFactor =
                    file.isDirectory() ? StyleMemoryButton::FOLDER_GRADIENT : StyleMemoryButton::FILE_GRADIENT;
            }
            else
            {
                memory->m_fillColour = juce::Colour(StyleMemoryButton::EMBEDDED_COLOUR);
                memory->m_gradientFactor = StyleMemoryButton::FILE_GRADIENT;
            }
        }
        // A redraw also switches the cell off; selectStylePreset() can light it again. Filled
        // cells pass true as the second argument and empty ones false, as they do there.
        b.setToggleState(false, true);
        b.repaint();
    };
    // -1 redraws the whole row, 0 to STYLE_MEMORIES - 1 a single cell, and other numbers do
    // nothing.
    if (n == -1)
        for (int i = 0; i < STYLE_MEMORIES; ++i)
            step(i);
    else if (n >= 0 && n < STYLE_MEMORIES)
        step(n);
}

void ArrangerComponent::Controller::selectStylePreset(int n)
{
    using namespace style_memory_button;
    auto const s = StyleMemoryButton::style();
    // The loop covers the whole row, so the former selection goes out as the new one lights. An
    // empty memory stays dark even when n names it, and without a style the row goes dark. The
    // preset itself is not loaded here.
    for (int i = 0; i < STYLE_MEMORIES; ++i)
    {
        auto* slot = s != nullptr ? slotOf(*s, i) : nullptr;
        auto const filled = slot != nullptr && !isEmpty(*slot);
        button(STYLE_MEMORY_FIRST + i).setToggleState(filled && i == n, filled);
    }
}
} // namespace vantelo::ui
