#pragma once

#include "aloop/Model.h"
#include "kormi/Highlander.h"
#include "kormi/midi/EventsState.h"
#include "kormi/ui/ScrollableComponent.h"
#include "vantelo/music/Chord.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/UndoManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  One lane of the style editor: an overview of a track's notes over the whole style at
    64 pixels a quarter note, or, for a track whose instrument is the audio-loop player,
    the loop passes the player would play, each drawn as the waveform of its file.

    The track header makes, owns and deletes its lane. Painting, building the passes and
    layout run on the message thread. The undo history's and the loop model's reports may
    come from other threads: they only post their work. onLoopPointsChanged comes from the
    audio thread inside the model's mutex: it only sets a flag (no allocation, no lock, no
    message), which a timer of the lane, running while it is bound to a model, picks up on
    the message thread, where the rebuild takes the model's mutex itself.
*/
class MidiEventsComponent : public juce::Component,
                            public UndoManager<Style>::Listener,
                            public aloop::Model::Listener,
                            private juce::Timer
{
public:
    /** One drawn pass of a loop. Holds one use of the loop's waveform. */
    struct AudioLoopRegion
    {
        uint32_t start = 0; // ticks
        uint32_t length = 0; // ticks
        double audioStart = 0.0;
        double audioLength = 0.0;
        juce::Colour colour;
        std::shared_ptr<aloop::Model::Loop> loop;
    };

    static constexpr int HEIGHT = 135;
    static constexpr int GAP = 7;
    static constexpr int PITCH = HEIGHT + GAP;
    static constexpr int PIXELS_PER_QUARTER = 64;
    static constexpr int LOOP_POINTS_POLL_MS = 50;

    MidiEventsComponent();
    ~MidiEventsComponent() override;

    void mouseDown(juce::MouseEvent const&) override {}
    void paint(juce::Graphics& g) override;

    // UndoManager<Style>::Listener
    void onResetObject(Style*) override {}
    void onSnapshot(Style*) override;
    void onPerform(Style*) override;
    // aloop::Model::Listener
    void propertyChanged(aloop::Model::Loop* loop, void* property) override;
    void propertyChanged(aloop::Model* model, void* property) override;
    void onLoopPointsChanged(aloop::Model::Loop* loop, juce::AudioPlayHead::LoopPoints const& points) override;

    /** Binds the lane to a loop model (null: draws notes again; the passes stay until the next rebuild). */
    void setAudioLoops(aloop::Model* model);
    /** Rebuilds the passes from the track's events and the current style's sections. */
    void prepareAudioLoops();
    /** Rebuilds and repaints when bound to a model. */
    void updateAudioLoops();
    /*  Appends the passes of one span [start, end) (ticks of a style of ticksPerQuarter):
        the loop the model chooses for the held notes and chord, first pass in the note
        colour, repeats in the black-note colour. Nothing for a span of no length or a loop
        that has no tempo, no sample rate or no length.
    */
    void pushRegion(unsigned start, unsigned end, unsigned sectionStart, int ticksPerQuarter, Chord const* chord);
    /** Releases every pass's waveform use and forgets the passes. */
    void releaseRegions();

    /** The arranger's current style, or null. */
    static std::shared_ptr<Style> currentStyle();
    /** Lane width: trunc(64 × end tick / PPQ) of the current style, 0 without one. */
    static int laneWidth();

    Track* m_pTrack = nullptr;
    bool m_selected = false;
    aloop::Model* m_pModel = nullptr;
    aloop::Model::Keys m_held;
    std::vector<AudioLoopRegion> m_regions;

private:
    void timerCallback() override;
    std::atomic<bool> m_loopPointsPending { false };
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiEventsComponent)
};

/*  The single container of all lanes (inside the timeline's scroll view). It keeps the
    lanes in track order (not owned) and a margin that only adds to its fixed height.
*/
class MidiEventsContainerComponent : public kormi::ui::ScrollableComponent::Child,
                                     public Highlander<MidiEventsContainerComponent>
{
public:
    using Highlander<MidiEventsContainerComponent>::instance;

    MidiEventsContainerComponent();
    ~MidiEventsContainerComponent() override;

    void resized() override;
    /** The first lane's width plus 14, 0 without lanes. */
    int getFixedWidth() const override;
    /** margin + 7 + 142 × lanes. */
    int getFixedHeight() const override;

    /** Inserts a lane at index (-1 appends), makes it a child, lays out. */
    void insertLane(MidiEventsComponent* lane, int index);
    /** Takes a lane out of the list and the children, lays out. */
    void removeLane(MidiEventsComponent* lane);
    /** Lays the lanes out and lets the scroll view re-layout. */
    void relayout();

    std::vector<MidiEventsComponent*> m_lanes;
    int m_margin = 0;
};
} // namespace vantelo::ui
