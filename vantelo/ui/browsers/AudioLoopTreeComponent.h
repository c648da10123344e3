#pragma once

#include "vantelo/ui/browsers/FileTreeComponentBase.h"

namespace vantelo::ui
{
/*  "Audio Loops Explorer": the loop files of the audio-loops folder and of the bundles.
    It only lists, renames and drags them: choosing, editing and creating do nothing and
    deleting is refused. Any number may exist (the loop editor's tree derives from it,
    the bundle wizard keeps instances for their filter alone, never initialised); each
    filter belongs to its own browser.
*/
class AudioLoopTreeComponent : public FileTreeComponentBase
{
public:
    class AudioFilter : public Filter
    {
    public:
        explicit AudioFilter(AudioLoopTreeComponent* owner);
        FileTreeComponentBase* parent() const override { return m_pOwner; }

        AudioLoopTreeComponent* m_pOwner;
    };

    AudioLoopTreeComponent();
    ~AudioLoopTreeComponent() override;

    Filter& fileFilter() override { return m_filter; }
    Resource::Type type() const override { return Resource::AudioLoop; }
    bool canEdit() const override { return false; }
    /** Always refused, with an empty reason. */
    bool canDelete(juce::File const&, juce::String&) const override { return false; }
    void editFile(juce::File const&) override {}
    void newFile(juce::File const&) override {}
    void setFile(juce::File const&, bool) override {}
    juce::String fileTypeName(bool capitalised, bool forNewMenu) const override;
    void onFileRenamed(juce::File const&, juce::File const&) const override {}
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    AudioFilter m_filter { this };
};
} // namespace vantelo::ui
