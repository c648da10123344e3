#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

#include <memory>

namespace vantelo
{
class Pattern;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Patterns Explorer" of the chord-patterns panel: the chord-pattern files of the
    patterns folder and of the bundles. Choosing one sets it on the arranger, moved to
    the active pattern's key while key adaptation is on; editing opens the pattern
    definition dialog and sets the result again when it is the active pattern. The
    active pattern is highlighted, cannot be deleted and is followed through a rename.
*/
class PatternTreeComponent : public FileTreeComponentBase, public Highlander<PatternTreeComponent>
{
public:
    class PatterFilter : public Filter
    {
    public:
        explicit PatterFilter(PatternTreeComponent& owner);
        /** The active pattern's file (never a folder). */
        bool isSelected(juce::File const& file) const override;
        FileTreeComponentBase* parent() const override { return &m_owner; }

        PatternTreeComponent& m_owner;
    };

    static constexpr int ICON = 11;

    PatternTreeComponent();
    ~PatternTreeComponent() override;

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Pattern; }
    bool canEdit() const override { return true; }
    bool canDelete(juce::File const& file, juce::String& reason) const override;
    void editFile(juce::File const& file) override;
    void newFile(juce::File const& directory) override;
    /** Reads the pattern and sets it (preload is not used); marks the bank memory always. */
    void setFile(juce::File const& file, bool preload) override;
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    /** The chord seeker's pattern, or null. */
    static std::shared_ptr<Pattern> activePattern();

    PatterFilter m_filter { *this };
};
} // namespace vantelo::ui
