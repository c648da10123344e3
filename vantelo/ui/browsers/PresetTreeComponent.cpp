/*
 * Connects the preset tree to the running arranger, matching presets by their files. The
 * highlight, the deletion check and the rename all ask the arranger for its current preset at the
 * time of the call, so no copy of it is kept here. setFile first looks in the preload slot, reads
 * the file only when nothing was kept for it, and then either keeps the result or hands it to the
 * arranger.
 */
#include "vantelo/ui/browsers/PresetTreeComponent.h"

#include "kormi/InMemory.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

namespace vantelo::ui
{
namespace
{
namespace preset_browser
{
/** The running preset's file, or an empty file. */
juce::File runningPresetFile()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    return preset != nullptr && preset->m_pFile != nullptr ? *preset->m_pFile : juce::File();
}
} // namespace preset_browser
} // namespace

PresetTreeComponent::PresetFilter::PresetFilter(PresetTreeComponent& owner)
    : Filter("vantelo preset files filter"), m_owner(owner)
{
    setUp(juce::Colours::lightgreen, ICON, Resource::Preset);
}

bool PresetTreeComponent::PresetFilter::isSelected(juce::File const& file) const
{
    auto const running = preset_browser::runningPresetFile();
    // An empty path stands for no running preset or one without a file, and the explicit test
    // keeps it from matching an empty argument.
    return !file.isDirectory() && running != juce::File() && running == file;
}

PresetTreeComponent::PresetTreeComponent()
{
    setName("Presets Explorer");
}

PresetTreeComponent::~PresetTreeComponent() = default;

bool PresetTreeComponent::canDelete(juce::File const& file, juce::String& reason) const
{
    auto const running = preset_browser::runningPresetFile();
    if (running == juce::File() || running != file)
        return true;
    reason = "You may not delete the active preset";
    return false;
}

void PresetTreeComponent::newFile(juce::File const& directory)
{
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->newPreset(directory);
}

void PresetTreeComponent::setFile(juce::File const& file, bool preload)
{
    auto* slot = Highlander<kormi::InMemory>::instance();
    std::shared_ptr<IArranger::Preset> preset;
    if (slot != nullptr)
        preset = slot->take<IArranger::Preset>(file);
    if (preset == nullptr)
    {
        auto read = std::make_shared<IArranger::Preset>();
        bool ok = false;
        // ok is captured by reference and tested straight after, so run has to return only once
        // the reader has finished.
        IShowProgressAsync::run("Loading Preset " + file.getFileName() + "...", true,
                                [&](IProgress* progress) { ok = read->read(file, progress); });
        if (!ok)
            return; // the reader logged why; nothing changes
        preset = std::move(read);
    }

    // Preloading a file whose preset was just taken from the slot sets the same preset there
    // again, without reading the file.
    if (preload)
    {
        if (slot != nullptr)
            slot->set(file, preset);
    }
    else if (auto* arranger = Highlander<Arranger>::instance())
    {
        arranger->setPreset(preset);
    }
    if (auto* banks = Highlander<Banks>::instance())
        banks->indirectSetMemory(Resource::Preset, file);
}

juce::String PresetTreeComponent::fileTypeName(bool capitalised, bool) const
{
    return capitalised ? "Preset" : "preset";
}

void PresetTreeComponent::onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    // Writes into the preset's own file object, so runningPresetFile gives the new path from then
    // on and the highlight and deletion check still match.
    if (preset != nullptr && preset->m_pFile != nullptr && *preset->m_pFile == oldFile)
        *preset->m_pFile = newFile;
}

void PresetTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::presets_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}
} // namespace vantelo::ui
