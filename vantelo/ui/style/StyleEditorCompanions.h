#pragma once

#include "vantelo/audio/AudioSource.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/arranger/ArrangerMixer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo::ui
{
/*  The style editor page's mixer operator: every change a mixer strip or a track page
    makes to a source of the edited style first comes here and becomes a step of the
    whole-style undo. Gain and pan take one step per mouse gesture (armed until the first
    change, again at the mouse-up that ends the gesture); every other change one step
    each. The first gain or pan change of a style track also takes the Volume (132) or Pan
    (134) events out of the track's own events filter (made from the style's when the
    track has none), so the style's controller events stop overriding the fader.
    Message thread.
*/
class StyleEditorOperator : public ArrangerMixer::Operator, public juce::MouseListener
{
public:
    static constexpr unsigned VOLUME_EVENT = 132;
    static constexpr unsigned PAN_EVENT = 134;

    void preChange(AudioSource* source, void const* field) override;
    void mouseUp(juce::MouseEvent const&) override { m_armed = true; }

    bool m_armed = true;
};

/*  The page's copy memory: empty (0), a track (1) or a section (2), until the next copy
    replaces it or its owner goes. It listens to the remembered source (the track, or the
    style that owns the section) and forgets it when the source is destroyed.
    Message thread.
*/
class StyleEditorMemory : public AudioSource::Listener
{
public:
    static constexpr uint32_t EMPTY = 0;
    static constexpr uint32_t TRACK = 1;
    static constexpr uint32_t SECTION = 2;

    StyleEditorMemory() = default;
    ~StyleEditorMemory() override;

    /** Remembers a section (the MIDI editor's section ruler). */
    void copy(Style::Section* section);
    /** Remembers a track (the tracks panel's "Copy"). */
    void copy(Track* track);
    /** Forgets what it holds. */
    void clear();
    /*  The remembered section when it is still one of its style's sections (an undo
        replaces a style's sections with new objects), else null.
    */
    Style::Section* pastableSection() const;

    void sourcePropertyChanged(AudioSource*, void*) override {}
    void sourceDestructed(AudioSource* source) override;

    uint32_t m_kind = EMPTY;
    AudioSource* m_pSource = nullptr;
    Style::Section* m_pSection = nullptr;
    /** The remembered section's serial: its address may be a later section's. */
    uint64_t m_sectionSerial = 0;

private:
    void remember(uint32_t kind, AudioSource* source, Style::Section* section);
};

/*  A scope whose end rebuilds the page's mixer from the edited style: the style's strips
    (variations get none) in the style colour, the style's own send returns, and the master
    output, the Masters group in its colour and the output's fader in indian red on black,
    the strip row centred at 90 pixels a strip. Opening it stops the LED repaint timer and
    clears the mixer. Without a page, a mixer or an edited style it does nothing.
    Message thread.
*/
class StyleEditorRebuildMixer
{
public:
    static constexpr juce::uint32 STYLE_FILL = 0xFF2F5570;
    static constexpr juce::uint32 RETURNS_FILL = 0xFF3E8587;
    static constexpr juce::uint32 MASTERS_FILL = 0xFF1C283C;
    static constexpr int STRIP_WIDTH = 90;
    static constexpr int LED_INTERVAL_MS = 50;

    StyleEditorRebuildMixer();
    ~StyleEditorRebuildMixer();

    /** Where the strip row goes in a mixer of that size holding strips strips. */
    static juce::Rectangle<int> stripRow(int width, int height, int strips);

    /** The page's mixer, when it is a mixer view. */
    static ArrangerMixer* pageMixer();

private:
    JUCE_DECLARE_NON_COPYABLE(StyleEditorRebuildMixer)
};
} // namespace vantelo::ui
