#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

namespace vantelo::ui
{
/*  "Presets Explorer": the arranger preset files of the presets folder and of the
    bundles. Loading one reads it under the progress window and applies it to the
    arranger, or, as a preload, keeps it in the preload slot (kormi::InMemory) for the
    next load of the same, unchanged file. The running preset's file is highlighted,
    cannot be deleted and is followed through a rename.

    The settings window's preset picker builds a second instance (FileTreeSelect),
    which leaves the main browser the registered one.
*/
class PresetTreeComponent : public FileTreeComponentBase, public Highlander<PresetTreeComponent>
{
public:
    class PresetFilter : public Filter
    {
    public:
        explicit PresetFilter(PresetTreeComponent& owner);
        /** The running preset's file. */
        bool isSelected(juce::File const& file) const override;
        FileTreeComponentBase* parent() const override { return &m_owner; }

        PresetTreeComponent& m_owner;
    };

    static constexpr int ICON = 8;

    PresetTreeComponent();
    ~PresetTreeComponent() override;

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Preset; }
    bool canEdit() const override { return false; }
    bool canDelete(juce::File const& file, juce::String& reason) const override;
    void editFile(juce::File const&) override {}
    void newFile(juce::File const& directory) override;
    /*  Takes the preset preloaded for this very file, else reads it under a progress
        window ("Loading Preset <name>..."); a failed read changes nothing. Then applies
        it (preload false) or keeps it in the preload slot (true), and marks the bank
        memory that refers to the file.
    */
    void setFile(juce::File const& file, bool preload) override;
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    PresetFilter m_filter { *this };
};
} // namespace vantelo::ui
