#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

namespace vantelo::ui
{
/*  "Lyrics Explorer": every file of the lyrics folder and of the bundles' lyrics.
    Choosing one makes it the arranger's lyrics (the arranger page then loads it into
    the lyrics viewer) and brings the viewer into view; editing does the same for ".txt"
    files and puts the focus into the viewer's text. The file the viewer shows is
    highlighted, cannot be deleted and is followed through a rename.
*/
class LyricsTreeComponent : public FileTreeComponentBase, public Highlander<LyricsTreeComponent>
{
public:
    class LyricsFilter : public Filter
    {
    public:
        explicit LyricsFilter(LyricsTreeComponent& owner);
        /** The file the lyrics viewer shows. */
        bool isSelected(juce::File const& file) const override;
        FileTreeComponentBase* parent() const override { return &m_owner; }

        LyricsTreeComponent& m_owner;
    };

    static inline juce::Colour const COLOUR { 0xFF898CC9 };
    static constexpr int ICON = 64;

    LyricsTreeComponent();
    ~LyricsTreeComponent() override;

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Lyrics; }
    bool canEdit() const override { return true; }
    bool canDelete(juce::File const& file, juce::String& reason) const override;
    /** ".txt" (any case): makes it the lyrics and focuses the viewer's text; else the "Error" box. */
    void editFile(juce::File const& file) override;
    void newFile(juce::File const& directory) override;
    /** Makes it the lyrics, then marks the bank memory that refers to it; preload is not used. */
    void setFile(juce::File const& file, bool preload) override;
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    LyricsFilter m_filter { *this };

private:
    /** The arranger's lyrics become the file; the viewer comes into view. */
    void makeCurrent(juce::File const& file);
};
} // namespace vantelo::ui
