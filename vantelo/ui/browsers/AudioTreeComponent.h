#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

namespace vantelo::ui
{
/*  "Audio Explorer": the recordings of the audio folder and of the bundles. Choosing
    one stops the arranger and plays the recording from its start through the playback
    source (PlaybackAudioSource). The recording that plays is highlighted and cannot be
    deleted; a failed choice leaves the previous recording playing, highlighted and
    protected.
*/
class AudioTreeComponent : public FileTreeComponentBase, public Highlander<AudioTreeComponent>
{
public:
    class AudioFilter : public Filter
    {
    public:
        explicit AudioFilter(AudioTreeComponent& owner);
        /** The recording the playback source plays (never a folder). */
        bool isSelected(juce::File const& file) const override;
        FileTreeComponentBase* parent() const override { return &m_owner; }

        AudioTreeComponent& m_owner;
    };

    static constexpr int ICON = 9;

    AudioTreeComponent();
    ~AudioTreeComponent() override;

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::Audio; }
    bool canEdit() const override { return false; }
    bool canDelete(juce::File const& file, juce::String& reason) const override;
    void editFile(juce::File const&) override {}
    void newFile(juce::File const& directory) override;
    /** Plays the recording (preload is not used), then marks the bank memory that refers to it. */
    void setFile(juce::File const& file, bool preload) override;
    /** "Recording" in the "New" menu, "Audio" elsewhere. */
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const&, juce::File const&) const override {}
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    /** The file the playback source holds, or an empty file. */
    static juce::File playingFile();

    AudioFilter m_filter { *this };
};
} // namespace vantelo::ui
