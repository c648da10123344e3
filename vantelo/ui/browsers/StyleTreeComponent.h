#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

#include <functional>
#include <memory>

namespace vantelo
{
class Style;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Styles Explorer": the style files of the styles folder and of the bundles. A
    choice plays the style (setStyle), the edit command plays it and brings the style
    editor to the front, a preload reads it into the preload slot. The playing style is
    highlighted, cannot be deleted and is followed through a rename.

    While m_showSections is set (the song editor shows the browser), a style file opens
    into its sections; a selected section is copied to the clipboard as a style
    reference (Ctrl+C) or as a song-script segment (Ctrl+Shift+C).
*/
class StyleTreeComponent : public FileTreeComponentBase, public Highlander<StyleTreeComponent>
{
public:
    class Item;

    class StyleFilter : public Filter
    {
    public:
        explicit StyleFilter(StyleTreeComponent& owner);
        /** The playing style's file (never a folder). */
        bool isSelected(juce::File const& file) const override;
        kormi::ui::FileTreeItem* createItem(juce::DirectoryEntry const& entry,
                                            juce::FileBrowserListener* listener) const override;
        FileTreeComponentBase* parent() const override { return &m_owner; }

        StyleTreeComponent& m_owner;
        std::unique_ptr<juce::Drawable> m_sectionIcon;
        /** Style files open into their sections; the song editor sets it, then resetRootItem(). */
        bool m_showSections = false;
    };

    static constexpr int ICON = 4;
    static constexpr int SECTION_ICON = 76;
    static constexpr juce::uint32 SECTION_COLOUR = 0xFF92A112;

    StyleTreeComponent();
    ~StyleTreeComponent() override;

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Style; }
    bool canEdit() const override { return true; }
    bool canDelete(juce::File const& file, juce::String& reason) const override;
    /** Plays the style, then brings the style editor to the front. */
    void editFile(juce::File const& file) override;
    void newFile(juce::File const& directory) override;
    /** preload: reads the style into the preload slot, else plays it; then marks the
        bank memory that refers to the file. */
    void setFile(juce::File const& file, bool preload) override;
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const override;
    /** "New Midi Recording..." on a folder; "Adapt style to the current mixer state" on
        the playing style's file (not inside a bundle). */
    void postExtendMenu(juce::PopupMenu* menu, juce::File const& file) override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;
    bool keyPressed(juce::KeyPress const& key) override;

    /** StyleLoader::read: the browser's fresh read, under the progress window; null for
        an audio style (".vast", logged) or when the read fails (the reader logs why). */
    static std::shared_ptr<Style> createStyle(juce::File const& file);
    /*  Makes the file the playing style: after the style editor's save question (a
        closed question loads nothing), StyleLoader::load takes the preloaded style for
        the file, else the style editor's own object for it, else reads it; then the arranger plays it, the
        style's pads are applied (or, without pads, cleared when option 77 bit 1 is set)
        and its first preselected style preset is selected with option 77 held at 0.
        done runs last, only when a style was loaded.
    */
    static void setStyle(juce::File const& file, std::function<void()> done);

    /** The playing style's file, or an empty file. */
    static juce::File playingStyleFile();

    StyleFilter m_filter { *this };
};

/*  A row of the style browser: a folder, a style file or (kind SECTION) one section of
    the style file it carries.
*/
class StyleTreeComponent::Item : public kormi::ui::FileTreeItem
{
public:
    enum Kind
    {
        DIRECTORY = 0,
        STYLE_FILE = 1,
        SECTION = 2
    };

    Item(int kind, juce::DirectoryEntry const& entry, kormi::ui::FileTreeItem::Filter const* filter,
         juce::FileBrowserListener* listener);
    ~Item() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(juce::MouseEvent const& event) override;
    void itemDoubleClicked(juce::MouseEvent const& event) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::var getDragSourceDescription() override;

    /** "\"<path relative to the styles folder>\", \"<section>\"". */
    juce::String toClipboardAsStyleString() const;
    /** The segment text of the section (a new label each time). */
    juce::String segmentText() const;
    /** Copies segmentText() to the clipboard. */
    void toClipboardAsSegment() const;

    StyleFilter const* styleFilter() const;

    int m_kind;
    juce::String m_sectionName;
    juce::DirectoryEntry m_entry;
};
} // namespace vantelo::ui
