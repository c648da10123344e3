#pragma once

#include "ombrix/Hierarchy.h"
#include "ombrix/Sound.h"
#include "ombrix/Sounds.h"
#include "ombrix/ui/SamplesMapComponent.h"
#include "ombrix/ui/skin.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <bitset>
#include <memory>
#include <vector>

namespace ombrix
{
class PluginProcessor;
} // namespace ombrix

namespace ombrix::ui
{
/*  The sampling view: one samples map of the selected layer, with the waveform of the
    current sound (the first selected one), the region controls, the chain controls of
    the selected sounds and the key x velocity grid. Every change of the selected
    sounds becomes one refresh of the three panels (the instrument's listeners held
    meanwhile); every change of the selected note reaches the listeners in the order
    they registered (the editor window first, then the instrument view).

    The grid's keyboard is placed by the editor window as its own child; played keys
    go to the processor's keyboard MIDI. Message thread only.
*/
class SamplingComponent : public juce::Component, public skin::Listener
{
public:
    class Listener
    {
    public:
        virtual void onSelectedNoteNumberChanged(int note) = 0;
        virtual ~Listener() = default;
    };

    class Waveform;
    class RegionControls;
    class ChainControls;

    explicit SamplingComponent(PluginProcessor& processor);
    ~SamplingComponent() override;

    /** Points the view at a layer position and a samples map (map may be empty). */
    void rebuild(Hierarchy const& hierarchy, std::shared_ptr<Sounds::Map> map);

    /** Registers l once. */
    void addListener(Listener* l);
    void removeListener(Listener* l);

    /** Makes note the current (and only selected) note and tells the listeners when it
        changed. */
    void setSelectedNoteNumber(int note);
    int selectedNoteNumber() const noexcept { return m_samplesMapEditor.m_currentNote; }

    /** The sound the panels show: the first selected sound while it lives. */
    std::shared_ptr<Sound> currentSound() const;

    /** The keyboard's height after the zoom. */
    int keyboardHeight() const;

    void paint(juce::Graphics& g) override;
    bool keyPressed(juce::KeyPress const& key) override;
    void resized() override;

    /** The selection refresh: waveform, region controls and chain controls. */
    void selectionChanged();
    /** The 10 ms audition refresh of the waveform. */
    void auditionTick();

    PluginProcessor& m_processor;
    Hierarchy m_hierarchy;
    SamplesMapComponent m_samplesMapEditor;
    juce::AudioThumbnailCache m_thumbnailCache { THUMBNAILS };
    std::unique_ptr<ChainControls> m_pChainControls;
    std::unique_ptr<RegionControls> m_pRegionControls;
    std::unique_ptr<Waveform> m_pWaveform;

    /** The selection as the editor window and its keys read it (the grid's own). */
    SamplesMapComponent::VirtualKeyboard& m_keyboard { *m_samplesMapEditor.m_pKeyboard };
    std::bitset<128>& m_selectedNotes { m_samplesMapEditor.m_selectedNotes };
    std::vector<std::weak_ptr<Sound>>& m_selectedSounds { m_samplesMapEditor.m_selectedSounds };
    std::weak_ptr<Sounds::Map>& m_samplesMap { m_samplesMapEditor.m_samplesMap };

    /** Repaints the audition refresh asked of the waveform (for tests). */
    int m_auditionRepaints = 0;

    /** Whether an audition voice played at the last tick (one flag for every view). */
    static inline bool m_auditionPlaying_S = false;

    static constexpr int THUMBNAILS = 32;
    static constexpr int KEYBOARD_HEIGHT = 48;
    static constexpr int MARGIN = 7;
    static constexpr int WAVEFORM_RIGHT = 217;
    static constexpr int WAVEFORM_HEIGHT = 130;
    static constexpr int WAVEFORM_GAP = 7;
    static constexpr int CHAIN_HEIGHT = 169;
    static constexpr int REGION_TOP = 137;
    static constexpr int REGION_RIGHT = 196;
    static constexpr int REGION_HEIGHT = 32;
    static constexpr int GRID_GAP = 39;

private:
    std::vector<Listener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SamplingComponent)
};
} // namespace ombrix::ui
