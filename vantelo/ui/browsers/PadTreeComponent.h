#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

namespace vantelo::ui
{
/*  "Pads Explorer": the pad files (MIDI pad styles and audio files) of the pads folder
    and of the bundles. Choosing one puts it on the first free of the arranger's four
    pads; editing a MIDI pad opens it in the style editor, on a pad so it can be heard;
    a file that sits on a pad cannot be deleted.
*/
class PadTreeComponent : public FileTreeComponentBase, public Highlander<PadTreeComponent>
{
public:
    class PadFilter : public Filter
    {
    public:
        explicit PadFilter(PadTreeComponent& owner);
        FileTreeComponentBase* parent() const override { return &m_owner; }

        PadTreeComponent& m_owner;
    };

    static inline juce::Colour const COLOUR { 0xFF9B76A7 };
    static constexpr int ICON = 5;

    PadTreeComponent();
    ~PadTreeComponent() override;

    /** The pad kind of a file: MIDI for ".mid" and ".pmid" (any case), audio for the rest. */
    static int padKindOf(juce::File const& file);
    /** The lowest unassigned pad of the running preset, or -1. */
    static int firstFreePad();

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Pad; }
    bool canEdit() const override { return true; }
    bool canDelete(juce::File const& file, juce::String& reason) const override;
    void editFile(juce::File const& file) override;
    void newFile(juce::File const& directory) override;
    /** Assigns the file to the first free pad under a progress window; preload is not used. */
    void setFile(juce::File const& file, bool preload) override;
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const&, juce::File const&) const override {}
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    PadFilter m_filter { *this };
};
} // namespace vantelo::ui
