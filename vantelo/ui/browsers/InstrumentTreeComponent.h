#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kormi::midi
{
class XGMSLibrary;
} // namespace kormi::midi

namespace vantelo
{
class FluidSynth;
class Track;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Instruments Explorer": under a hidden root, the factory programs folder, the VST3
    (and, on macOS, Audio Unit) instrument plug-ins by manufacturer, the shared memory
    pool's routes, the registered SoundFonts with their banks and presets, the General
    MIDI instruments of the MIDI outputs (while one is open) and the program files of
    the programs folder and the bundles. Choosing an entry loads nothing: the listeners
    (the arranger page) are told and give the selected track that instrument. Entries
    drag as {"id": "instrument", "resultId"} (the instrument menu's numbering), SoundFont
    rows as {"id": "instrument", "sf", "bank", "preset"}, files as {"id": "program", ...}.
    The "New" menu of a folder also makes GM and generic program maps, and a GM map
    folder can be adapted to the mixer's current state.

    Single instance (Highlander). Message thread only.
*/
class InstrumentTreeComponent : public FileTreeComponentBase,
                                public Highlander<InstrumentTreeComponent>,
                                public kormi::ui::TreeSoleView::Item::Listener
{
public:
    class Item;

    class Listener
    {
    public:
        virtual void itemClicked(kormi::ui::TreeSoleView::Item const* item) = 0;
        virtual void itemDoubleClicked(kormi::ui::TreeSoleView::Item const* item) = 0;
        virtual void programSelected(juce::File const& file) = 0;
        /** Asked with exactly one of the two set: whether it is what the listener plays now. */
        virtual bool isFileOrItemSelected(kormi::ui::TreeSoleView::Item const* item, juce::File const* file) const = 0;
        virtual ~Listener() = default;
    };

    class InstrumentFilter : public Filter
    {
    public:
        explicit InstrumentFilter(InstrumentTreeComponent& owner);
        ~InstrumentFilter() override;
        /** {"id": "program", "value": full path, "directory": an existing folder}. */
        juce::var getDragSourceDescription(juce::File const& file) const override;
        bool isSelected(juce::File const& file) const override;
        FileTreeComponentBase* parent() const override { return &m_owner; }

        InstrumentTreeComponent& m_owner;
    };

    static constexpr int ICON = 7;
    static constexpr juce::uint32 COLOUR = 0xFF99E6CD;

    InstrumentTreeComponent();
    ~InstrumentTreeComponent() override;

    /** Appends a listener unless it is listed; removeListener takes it off (a listener going first). */
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Program; }
    bool canEdit() const override { return true; }
    bool canDelete(juce::File const&, juce::String&) const override { return true; }
    /*  A program object: a scratch track "Program" on MIDI channel 1, attached to the
        audio engine, loaded with it and given to the program definition dialog; the
        track is detached once the dialog closes. Not a program object: an (empty) map
        file is edited as a new program in its own folder; anything else does nothing.
    */
    void editFile(juce::File const& file) override;
    void newFile(juce::File const& directory) override;
    /** Tells the listeners programSelected, then marks the bank memory that refers to the file. */
    void setFile(juce::File const& file, bool preload) override;
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const&, juce::File const&) const override {}
    kormi::ui::FileTreeItem* createRootItem(bool& rootVisible) override;
    /** "Adapt GM Map to the current mixer state" on a map folder directly inside "GM Maps". */
    void postExtendMenu(juce::PopupMenu* menu, juce::File const& file) override;
    /** "GM Map..." and "Generic Map..." in the programs folder, resp. their own folders. */
    void postExtendNewMenu(juce::PopupMenu* menu, juce::File const& directory) override;
    juce::Image getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot) override;
    /** The frame's image for files; an instrument's or SoundFont row's drag shows the row's own image. */
    void dragOperationStarted(SourceDetails const& details) override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    // kormi::ui::TreeSoleView::Item::Listener: the rows' clicks go to the listeners.
    void itemClicked(kormi::ui::TreeSoleView::Item const* item) override;
    void itemDoubleClicked(kormi::ui::TreeSoleView::Item const* item) override;
    bool isItemSelected(kormi::ui::TreeSoleView::Item const* item) const override;

    // Program maps.
    /*  A GM map named name in "GM Maps": 16 family folders with 8 empty program files
        each, and "Percussion.json". A name that exists, or that is no plain folder
        name, is logged (critical) and nothing is made. True when made.
    */
    static bool createGMMap(juce::String const& name);
    /*  A generic map named name in "Generic Maps": for each catalogue entry (the menu
        reads the resources' "Misc/msb_lsb_pgm.dat" once per run), in catalogue order,
        "<text 2>/<text 1>/(msb lsb program) <text 3>.json", the texts made legal names.
        Checks as createGMMap.
    */
    static bool createGenericMap(juce::String const& name, kormi::midi::XGMSLibrary const& catalogue);
    /*  Writes the ratios of the mixer's gain and pan to the style file's into the GM map
        folder's program files of the tracks that play through a MIDI instrument (under
        the progress window). False when the style cannot be read or no longer matches.
    */
    static bool adaptGMMap(juce::File const& mapFolder);

    /** The synthesiser the SoundFont rows of file read their presets through: one per file while the browser lives. */
    std::shared_ptr<FluidSynth> synthFor(juce::File const& file);

    /** The folder image items show without an icon (cached under the programs folder's key); may be invalid. */
    static juce::Image folderImage();
    /** Makes an item class's shared copy of the folder image on first use (when there is one to make). */
    static void shareFolderImage(juce::Image*& image);
    /** Uncounts an item; the last one of its class deletes the class's shared image. */
    static void releaseFolderImage(int& instances, juce::Image*& image);

    InstrumentFilter m_filter { *this };
    std::vector<Listener*> m_listeners;
    std::map<juce::String, std::shared_ptr<FluidSynth>> m_synths;
};

/*  A non-file entry of the instrument browser: a category, a group (manufacturer,
    prototype, GM family) or an instrument (m_resultId not 0). Children are made from
    current data each time the entry opens and deleted when it closes.
*/
class InstrumentTreeComponent::Item : public kormi::ui::TreeSoleView::Item
{
public:
    Item(InstrumentTreeComponent* browser, juce::String const& category, juce::String const& name, int resultId,
         juce::String const& label);
    ~Item() override;

    bool mightContainSubItems() override { return m_resultId == 0; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(juce::MouseEvent const& event) override;
    void itemDoubleClicked(juce::MouseEvent const& event) override;
    juce::var getDragSourceDescription() override;
    void paintButton(juce::Rectangle<int> const& area, juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    void getAttributesToPaint(juce::String& text, juce::Drawable const*& drawable) const;

    InstrumentTreeComponent* m_pBrowser;
    juce::String m_category;
    juce::String m_name;
    int m_resultId;
    juce::String m_label;
    int m_deprecatedUid = 0;
    int m_uniqueId = 0;
    int m_gmFamily = -1;
    bool m_isRoot = false;

    static inline int m_instances = 0;
    static inline juce::Image* m_pDirectoryIcon = nullptr;

private:
    void addChildren();
    /** The drawable to paint: the item's icon, else the folder icon when there is no folder image. */
    juce::Drawable const* iconOrFolder(juce::Drawable const* drawable, juce::Image const* image) const;
};
} // namespace vantelo::ui
