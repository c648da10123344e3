/*
 * Loads pattern files for the arranger and opens them in the pattern editor. The chord seeker says
 * which pattern is active, and the highlight, delete check and rename handling compare against
 * that one's file. Choosing a file reads a fresh pattern, may move it to the active key and passes
 * it to the arranger; editing works on a separate copy that replaces the active pattern only after
 * the editor closes with a result other than 0.
 */
#include "vantelo/ui/browsers/PatternTreeComponent.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

namespace vantelo::ui
{
namespace
{
namespace pattern_browser
{
// A pattern without a file, for instance one not saved yet, matches nothing.
bool isActive(juce::File const& file)
{
    auto const active = PatternTreeComponent::activePattern();
    return active != nullptr && active->m_file != juce::File() && active->m_file == file;
}
} // namespace pattern_browser
} // namespace

// The owner is still being constructed when its member filter is, so it is merely stored here.
PatternTreeComponent::PatterFilter::PatterFilter(PatternTreeComponent& owner)
    : Filter("vantelo pattern files filter"), m_owner(owner)
{
    setUp(juce::Colours::sandybrown, ICON, Resource::Pattern);
}

bool PatternTreeComponent::PatterFilter::isSelected(juce::File const& file) const
{
    return !file.isDirectory() && pattern_browser::isActive(file);
}

PatternTreeComponent::PatternTreeComponent()
{
    setName("Patterns Explorer");
}

PatternTreeComponent::~PatternTreeComponent() = default;

std::shared_ptr<Pattern> PatternTreeComponent::activePattern()
{
    auto* seeker = Highlander<ChordSeeker>::instance();
    return seeker != nullptr ? seeker->pattern() : nullptr;
}

bool PatternTreeComponent::canDelete(juce::File const& file, juce::String& reason) const
{
    if (!pattern_browser::isActive(file))
        return true;
    reason = "You may not delete the active pattern";
    return false;
}

void PatternTreeComponent::editFile(juce::File const& file)
{
    auto pattern = std::make_shared<Pattern>();
    if (!pattern->read(file))
        return; // logged by the reader
    auto* host = Highlander<IExplorerHost>::instance();
    if (host == nullptr)
        return;
    // The callback shares ownership of the pattern, keeping it alive while the editor is open.
    // Whether its file is active is tested at closing time, since another pattern may have been
    // chosen meanwhile; in that case the playing one is left alone.
    host->editPattern(pattern, [pattern](int result) {
        if (result == 0 || !pattern_browser::isActive(pattern->m_file))
            return;
        if (auto* arranger = Highlander<Arranger>::instance())
            arranger->setPattern(pattern);
    });
}

void PatternTreeComponent::newFile(juce::File const& directory)
{
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->newPattern(directory);
}

void PatternTreeComponent::setFile(juce::File const& file, bool)
{
    auto pattern = std::make_shared<Pattern>();
    if (pattern->read(file))
    {
        // The key is switched before the arranger gets the pattern, so it never receives it in the
        // old key. With no active pattern there is no key to follow and the file's own is kept.
        if (auto const active = activePattern(); Pattern::m_keyAdapt && active != nullptr)
            pattern->switchKey(active->m_key);
        if (auto* arranger = Highlander<Arranger>::instance())
            arranger->setPattern(pattern);
    }
    if (auto* banks = Highlander<Banks>::instance())
        banks->indirectSetMemory(Resource::Pattern, file);
}

juce::String PatternTreeComponent::fileTypeName(bool capitalised, bool) const
{
    return capitalised ? "Pattern" : "pattern";
}

void PatternTreeComponent::onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const
{
    // Changes the active pattern in place through the shared pointer; without this, isActive would
    // stop recognising the file and canDelete would allow its removal.
    if (auto const active = activePattern(); active != nullptr && active->m_file == oldFile)
        active->m_file = newFile;
}

void PatternTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    // A change of either folder setting alters what the tree has to list, so it starts again from
    // the root.
    if (id == Settings::Id::patterns_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}
} // namespace vantelo::ui
