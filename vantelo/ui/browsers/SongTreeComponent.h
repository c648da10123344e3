#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

#include <memory>

namespace vantelo
{
class AudioRenderer;
class Song;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Songs Explorer": the song scripts of the songs folder and of the bundles. Loading a
    song puts it into the song editor, marks the bank memory that refers to it and, with
    the arranger page in front, starts it on the arranger; a preload keeps the parsed
    song in the preload slot (kormi::InMemory) for the next load of the same, unchanged
    file. The song open in the editor is highlighted while the arranger holds a song,
    cannot be deleted and is followed through a rename. The context menu ends with
    "Render...", which renders a song to an audio file: the render window, then the
    render task under a progress window. Message thread only.
*/
class SongTreeComponent : public FileTreeComponentBase, public Highlander<SongTreeComponent>
{
public:
    class SongFilter : public Filter
    {
    public:
        explicit SongFilter(SongTreeComponent& owner);
        /** The song file the editor has open, while the arranger holds an instruction list. */
        bool isSelected(juce::File const& file) const override;
        FileTreeComponentBase* parent() const override;

        SongTreeComponent& m_owner;
    };

    static constexpr int ICON = 6;
    /** Seconds a render waits after closing an open audio device. */
    static inline double m_deviceSettleSeconds = 2.0;

    SongTreeComponent();
    ~SongTreeComponent() override;

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Song; }
    bool canEdit() const override { return true; }
    bool canDelete(juce::File const& file, juce::String& reason) const override;
    /** The song editor's save question, then the file in the editor and its page in front. */
    void editFile(juce::File const& file) override;
    void newFile(juce::File const& directory) override;
    /*  preload: parses the song into the preload slot, nothing else. Otherwise, after the
        song editor's save question: the song preloaded for this very file, else parsed
        (a failed parse changes nothing); then the editor, the bank memory and, with the
        arranger page in front, stop, the song and play.
    */
    void setFile(juce::File const& file, bool preload) override;
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const override;
    /** A separator and "Render...", enabled while the device is open and nothing plays. */
    void postExtendMenu(juce::PopupMenu* menu, juce::File const& file) override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    /** A new song parsed from the file; null when it does not parse (the parser logs why). */
    static std::shared_ptr<Song> createSong(juce::File const& file);

    /*  The render action: parses the song (nothing more when it does not parse), opens
        the render window on the default output file and, after OK, renders under the
        progress window "Rendering Song..." (waiting m_deviceSettleSeconds after closing
        the device when one was open). A failed render names the file in a message box;
        a render asked for while one runs is refused with a message.
    */
    static void render(juce::File const& file);
    /** The offered output file: the song's name and the recordings format's extension
        (option 14) in the audio folder (option 9). */
    static juce::File defaultRenderFile(juce::File const& song);
    /** The render task as the window's OK starts it; see render(). */
    static void runRender(std::shared_ptr<AudioRenderer> const& renderer, std::shared_ptr<Song> const& song);

    SongFilter m_filter { *this };
};
} // namespace vantelo::ui
