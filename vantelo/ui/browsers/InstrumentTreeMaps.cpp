// The instrument browser's program maps: new GM and generic maps, and the adaptation of
// a GM map to the mixer's current state.
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

#include "kormi/JSON.h"
#include "kormi/SuppressLogger.h"
#include "kormi/midi/XGMSLibrary.h"
#include "kormi/ui/ModalWindow.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/GMFiles.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace vantelo::ui
{
namespace
{
namespace program_maps
{
// GM_PROGRAMS has to stay the product of the two counts above it: createGMMap and gmAddress both
// split a program by GM_PER_FAMILY, so 127 lands in family 15, place 7.
constexpr int GM_FAMILIES = 16;
constexpr int GM_PER_FAMILY = 8;
constexpr int GM_PROGRAMS = 128;
// Lies outside the families 0 to 15, so a drum address can't be mistaken for a melodic one.
constexpr int PERCUSSION_FAMILY = 128;
constexpr int DRUM_CHANNEL = 10;
/** Set in the scratch style's flags before it is read for an adaptation. */
constexpr uint32_t ADAPT_READ_FLAG = 2;
constexpr char const* PERCUSSION_FILE = "Percussion.json";
constexpr char const* JSON = ".json";

/** A catalogue text as one name inside its folder: separators become '-', and "", "." or ".." '_'. */
juce::String nameOf(juce::String const& text)
{
    // The two strings are matched by position and need equal lengths. "Pad/Lead" becomes
    // "Pad-Lead" and stays one name instead of a child inside a folder "Pad".
    auto name = text.replaceCharacters("/\\", "--");
    return name.isEmpty() || name == "." || name == ".." ? juce::String("_") : name;
}

// Without an arranger nothing can be playing, so that counts as idle.
bool arrangerIdle()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger == nullptr || !arranger->isPlaying(true);
}

// The shared pointer keeps the style alive for the caller even if the arranger moves on to another
// preset.
std::shared_ptr<Style> currentStyle()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    return preset != nullptr ? preset->m_pStyle : nullptr;
}

// Two empty paths don't match, so an unset directory is not taken for an unset resource folder.
bool samePath(juce::File const& a, juce::File const& b)
{
    return a.getFullPathName().isNotEmpty() && a.getFullPathName().equalsIgnoreCase(b.getFullPathName());
}

/** Makes kind's folder and checks name for a new map in it; the map's folder, or none (logged). */
std::optional<juce::File> newMapFolder(Resource::Type kind, juce::String const& name, char const* what,
                                       char const* clash)
{
    auto const maps = Resource::workingDirectory(kind);
    auto const made = maps.createDirectory();
    if (made.failed())
    {
        spdlog::critical("Failed to create {0} directory: {1}", what, made.getErrorMessage().toStdString());
        return std::nullopt;
    }
    // Tested before the name is joined to the path, because getChildFile resolves parts such as
    // ".." instead of treating them as a plain name.
    if (!FileTreeComponentBase::isAcceptableName(name))
    {
        spdlog::critical("Failed to create {0} directory: \"{1}\" is not a valid name", what, name.toStdString());
        return std::nullopt;
    }
    auto const folder = maps.getChildFile(name);
    // createDirectory also succeeds on a folder that is already there, so without this test a new
    // map would be mixed into an old one of the same name.
    if (folder.exists())
    {
        spdlog::critical("Failed to create {0} directory: {1}", what, clash);
        return std::nullopt;
    }
    auto const created = folder.createDirectory();
    if (created.failed())
    {
        spdlog::critical("Failed to create {0} directory: {1}", what, created.getErrorMessage().toStdString());
        return std::nullopt;
    }
    return folder;
}

/** The text-entry dialog of a new map; then runs make with the typed name. */
void askName(juce::String const& title, juce::String const& label, std::function<void(juce::String const&)> make)
{
    // The title doubles as the suggested name. The callback shares ownership of the string, which
    // therefore outlives this function if the dialog is answered later; result 0 creates nothing.
    auto value = std::make_shared<juce::String>(title);
    kormi::ui::InputWindow::show(title, label, *value, [value, make = std::move(make)](int result) {
        if (result != 0)
            make(*value);
    });
}

/** The GM address of what a MIDI instrument plays: (128, 0) for drums or no program. */
std::pair<int, int> gmAddress(MidiInstrument const& instrument)
{
    // The channel is tested first, so a drum track gets (128, 0) whatever its program. Elsewhere
    // program 42 gives 42 / 8 = 5 and 42 % 8 = 2, both counted from 0 like the numbers in
    // createGMMap's names. A program of 128 or more falls back to (0, 0).
    int const channel = instrument.getMidiOutputChannel();
    int const program = instrument.getProgram();
    if (channel == DRUM_CHANNEL || program < 0)
        return { PERCUSSION_FAMILY, 0 };
    if (program < GM_PROGRAMS)
        return { program / GM_PER_FAMILY, program % GM_PER_FAMILY };
    return { 0, 0 };
}

/*  Writes {"program": P} into target, P the program it held (or an empty object) with
    "relative" set to the finite ratios of the mixer's values to the file's.
*/
void writeRelative(juce::File const& target, Track const& mixer, Track const& stored)
{
    // Nothing owns this object until it is wrapped in a juce::var further down, so an early return
    // in between would leak it.
    auto* relative = new juce::DynamicObject();
    juce::StringArray skipped;
    // A mixer gain of 0.75 against 0.5 in the file is stored as 1.5. Dividing by a stored 0 gives
    // infinity or NaN, which JSON has no number for, so that key is left out and named in the
    // warning.
    auto const ratio = [&](char const* key, float now, float file) {
        float const value = now / file;
        if (std::isfinite(value))
            relative->setProperty(key, (double) value);
        else
            skipped.add(key);
    };
    ratio("gain", mixer.getGain(), stored.getGain());
    ratio("pan", mixer.getPan(), stored.getPan());
    if (!skipped.isEmpty())
        spdlog::warn("Adapting GM map: track {0} keeps the instrument's {1} (the style file stores 0)",
                     mixer.getName().toStdString(), skipped.joinIntoString(" and ").toStdString());

    // Read before the file is rewritten, so the program's other properties survive. "relative" is
    // replaced as a whole, which keeps the ratios of an earlier adaptation from piling up.
    auto const held = kormi::readJSON(target).getProperty("program", {});
    // The Ptr takes its reference within this statement, before the temporary var returned by
    // clone() is destroyed.
    juce::DynamicObject::Ptr program = held.isObject() ? held.clone().getDynamicObject() : nullptr;
    if (program == nullptr)
        program = new juce::DynamicObject();
    program->setProperty("relative", juce::var(relative));
    auto* file = new juce::DynamicObject();
    file->setProperty("program", juce::var(program.get()));
    kormi::writeJSON(target, juce::var(file));
}
} // namespace program_maps
} // namespace

// The programs folder itself offers both kinds of map, the GM and generic folders just their own.
// While the arranger plays the entries stay visible but disabled; that state is taken when the
// menu is built.
void InstrumentTreeComponent::postExtendNewMenu(juce::PopupMenu* menu, juce::File const& directory)
{
    namespace pm = program_maps;
    if (menu == nullptr)
        return;
    auto const programs = Resource::workingDirectory(Resource::Program);
    bool const enabled = pm::arrangerIdle();
    if (pm::samePath(directory, programs) || pm::samePath(directory, Resource::workingDirectory(Resource::ProgramGM)))
    {
        juce::PopupMenu::Item item("GM Map...");
        item.setEnabled(enabled);
        // Captures nothing, so the action doesn't depend on this component still existing when it
        // runs. The bool result of createGMMap is dropped here; newMapFolder logs its own
        // refusals.
        item.setAction(
            [] { pm::askName("New GM Map", "Please select the name for the new GM Map to be created", &createGMMap); });
        menu->addItem(item);
    }
    if (pm::samePath(directory, programs)
        || pm::samePath(directory, Resource::workingDirectory(Resource::ProgramGeneric)))
    {
        juce::PopupMenu::Item item("Generic Map...");
        item.setEnabled(enabled);
        item.setAction([] {
            pm::askName("New Generic Map", "Please select the name for the new Generic Map to be created",
                        [](juce::String const& name) {
                            // The catalogue is fetched after a name has been entered, not when the
                            // menu opens.
                            auto const folder = getResourcesDirectory().getChildFile("Misc");
                            createGenericMap(name, kormi::midi::XGMSLibrary::get(folder));
                        });
        });
        menu->addItem(item);
    }
}

void InstrumentTreeComponent::postExtendMenu(juce::PopupMenu* menu, juce::File const& file)
{
    namespace pm = program_maps;
    // Restricts the entry to folders directly below the GM folder, which are whole maps; the
    // family folders inside a map don't get it.
    if (menu == nullptr || !file.isDirectory()
        || !pm::samePath(file.getParentDirectory(), Resource::workingDirectory(Resource::ProgramGM)))
        return;
    auto* host = Highlander<IExplorerHost>::instance();
    auto const style = pm::currentStyle();
    bool const enabled = host != nullptr && host->frontPage() == IExplorerHost::Page::Arranger && pm::arrangerIdle()
                         && style != nullptr && style->m_version == 0;
    juce::PopupMenu::Item item("Adapt GM Map to the current mixer state");
    item.setEnabled(enabled);
    // The path is captured by value because the action can run after this call has returned.
    // adaptGMMap looks the style up again, as the one tested here may have been replaced by then.
    item.setAction([file] { adaptGMMap(file); });
    menu->addItem(item);
}

// Lays out one file per program in a folder per family. Program 42 becomes "(5) Strings/(2)
// Cello.json", the same pair of numbers gmAddress computes for it, so the numbering of both has to
// change together.
bool InstrumentTreeComponent::createGMMap(juce::String const& name)
{
    namespace pm = program_maps;
    auto const folder = pm::newMapFolder(Resource::ProgramGM, name, "GM Map", "A GM Map already exists with that name");
    if (!folder.has_value())
        return false;
    juce::File family;
    int index = 0;
    for (int p = 0; p < pm::GM_PROGRAMS; ++p)
    {
        if (p % pm::GM_PER_FAMILY == 0)
        {
            int const f = p / pm::GM_PER_FAMILY;
            family = folder->getChildFile("(" + juce::String(f) + ") " + juce::MidiMessage::getGMInstrumentBankName(f));
            family.createDirectory();
            index = 0;
        }
        family.getChildFile("(" + juce::String(index) + ") " + juce::MidiMessage::getGMInstrumentName(p) + pm::JSON)
            .create();
        ++index;
    }
    folder->getChildFile(pm::PERCUSSION_FILE).create();
    return true;
}

bool InstrumentTreeComponent::createGenericMap(juce::String const& name, kormi::midi::XGMSLibrary const& catalogue)
{
    namespace pm = program_maps;
    auto const folder =
        pm::newMapFolder(Resource::ProgramGeneric, name, "Generic Map", "A map already exists with that name");
    if (!folder.has_value())
        return false;
    for (auto const& entry : catalogue.entries())
    {
        // The second text names the outer folder and the first the inner one. Entries with the
        // same texts share these folders, since creating an existing one is harmless.
        auto const inner =
            folder->getChildFile(pm::nameOf(entry.m_texts[1])).getChildFile(pm::nameOf(entry.m_texts[0]));
        inner.createDirectory();
        auto const& change = entry.m_change;
        // The numbers keep entries with equal texts apart. MSB 0, LSB 3, program 12 and the text
        // "Bell/Pad" give "(0 3 12) Bell-Pad.json"; nameOf runs over the finished name so that a
        // separator in the text can't open another folder.
        inner
            .getChildFile(pm::nameOf("(" + juce::String(change.m_msb) + " " + juce::String(change.m_lsb) + " "
                                     + juce::String(change.m_program) + ") " + entry.m_texts[2] + pm::JSON))
            .create();
    }
    return true;
}

bool InstrumentTreeComponent::adaptGMMap(juce::File const& mapFolder)
{
    namespace pm = program_maps;
    bool adapted = false;
    // The job uses this function's locals by reference and adapted is returned right after, so
    // this relies on run not returning before the job has ended.
    IShowProgressAsync::run("Adapting GM Map to mixer...", false, [&](IProgress* progress) {
        auto const style = pm::currentStyle();
        if (style == nullptr)
            return;
        // A second copy, read from disk, supplies the values to compare with; the live style holds
        // what the mixer has changed since.
        auto const stored = std::make_shared<Style>();
        stored->m_flags |= pm::ADAPT_READ_FLAG;
        {
            kormi::SuppressLogger quiet;
            if (!stored->read(style->m_file, progress))
                return;
        }
        auto const count = style->m_tracks.size();
        // The two track lists are paired by index, which makes sense only if they are equally
        // long. Nothing has been written to the map at this point.
        if (stored->m_tracks.size() != count)
        {
            spdlog::critical("Failed to adapt: Unexpected error");
            return;
        }
        if (progress != nullptr)
        {
            progress->message("Adapting...");
            progress->value(0.0);
        }
        for (size_t i = 0; i < count; ++i)
        {
            auto const* mixer = style->m_tracks[i];
            auto const* file = stored->m_tracks[i];
            if (auto const* midi = dynamic_cast<MidiInstrument const*>(file->getInstrument().get()))
            {
                // The address comes from the stored track, while the live one supplies just the
                // current gain and pan. Tracks without a MIDI instrument are passed over.
                auto const [family, index] = pm::gmAddress(*midi);
                auto const target = findProgramInGMMap(mapFolder, family, index);
                if (target != juce::File())
                    pm::writeRelative(target, *mixer, *file);
            }
            if (progress != nullptr)
                progress->value((double) i / (double) count);
        }
        spdlog::info("Successfully adapted {0}", mapFolder.getFileName().toStdString());
        // True means the whole track list was walked, whether or not a track had a file in the
        // map.
        adapted = true;
    });
    return adapted;
}
} // namespace vantelo::ui
