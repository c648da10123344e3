#pragma once

#include "vantelo/audio/AudioSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  What the arranger page needs of a mixer view: strips of audio sources in groups
    beside one shared "Masters" group, filled by the page on every rebuild. The mixer
    view (MixerComponent) implements it; StandInMixer records what the page asks for, for
    tests of the page. Message thread only.

    - addMasterSource(master, op, filter): the master's own strip joins the Masters
      group; the master's children that pass the filter (all of them for an empty
      filter) form a new group, returned. No child passing: no group, null.
    - clear(): removes every group and strip, Masters included.
    - setSelected(source): marks the strip of source selected in the selectable group.
    - Strips are STRIP_WIDTH wide and lie in the strip area the owner places.
*/
class ArrangerMixer : public juce::Component
{
public:
    /*  Told before and after a strip changes a property of its source; property is the
        address of the member in the source (AudioSource::addressOf).
    */
    class Operator
    {
    public:
        virtual ~Operator() = default;
        virtual void preChange(AudioSource* source, void const* property) { juce::ignoreUnused(source, property); }
        virtual void postChange(AudioSource* source, void const* property) { juce::ignoreUnused(source, property); }
    };

    /** The chooser a group's strips carry under their name. */
    enum class Chooser
    {
        none,
        instrument,
        input
    };

    class Group
    {
    public:
        virtual ~Group() = default;
        virtual void setFillColour(juce::Colour colour) = 0;
        /** Gives each strip of the group a new chooser of kind, shown or hidden. */
        virtual void setChoosers(Chooser kind, bool shown) = 0;
        /** The group whose strips the performer selects (one per mixer). */
        virtual void setSelectable(bool selectable) = 0;

    protected:
        // A group that keeps its settings as values may be copied (the stand-in resets its Masters so).
        Group() = default;
        Group(Group const&) = default;
        Group& operator=(Group const&) = default;
    };

    using Filter = std::function<bool(AudioSource*)>;

    static constexpr int STRIP_WIDTH = 90;

    virtual Group* addMasterSource(AudioSource* master, Operator* op, Filter filter) = 0;
    virtual void clear() = 0;
    virtual void setSelected(AudioSource* source) = 0;
    /** The source of the selected strip in the selectable group, or null. */
    virtual AudioSource* selected() const = 0;
    virtual Group& masters() = 0;
    /** The two colours of the gain fader of the Masters group's last strip. */
    virtual void setLastMasterGainColours(juce::Colour first, juce::Colour second) = 0;
    /** Strips in all groups, Masters included. */
    virtual int stripCount() const = 0;
    virtual void setStripArea(juce::Rectangle<int> const& area) = 0;
};

/*  A recording mixer for tests of the page: keeps every call as data (groups in
    order with their master, strips, colour and choosers; the Masters group; the strip
    area) and paints each strip as a framed column with its source's name.
*/
class StandInMixer : public ArrangerMixer
{
public:
    struct Strip
    {
        AudioSource* source = nullptr;
        Operator* op = nullptr;
    };

    class RecordedGroup : public Group
    {
    public:
        void setFillColour(juce::Colour colour) override { m_fill = colour; }
        void setChoosers(Chooser kind, bool shown) override
        {
            m_chooser = kind;
            m_choosersShown = shown;
        }
        void setSelectable(bool selectable) override { m_selectable = selectable; }

        AudioSource* m_pMaster = nullptr;
        std::vector<Strip> m_strips;
        std::optional<juce::Colour> m_fill;
        Chooser m_chooser = Chooser::none;
        bool m_choosersShown = false;
        bool m_selectable = false;
    };

    static constexpr juce::uint32 DEFAULT_FILL = 0xFF2A3B52;

    StandInMixer() = default;

    Group* addMasterSource(AudioSource* master, Operator* op, Filter filter) override;
    void clear() override;
    void setSelected(AudioSource* source) override;
    AudioSource* selected() const override { return m_pSelected; }
    Group& masters() override { return m_masters; }
    void setLastMasterGainColours(juce::Colour first, juce::Colour second) override;
    int stripCount() const override;
    void setStripArea(juce::Rectangle<int> const& area) override;

    void paint(juce::Graphics& g) override;

    std::vector<std::unique_ptr<RecordedGroup>> m_groups; // in creation order, Masters apart
    RecordedGroup m_masters;
    AudioSource* m_pSelected = nullptr;
    /** The gain colours and the strip they were given to (the last of Masters then). */
    std::optional<std::pair<juce::Colour, juce::Colour>> m_gainColours;
    AudioSource* m_pGainColoured = nullptr;
    juce::Rectangle<int> m_stripArea;
    int m_clears = 0;

private:
    void paintStrip(juce::Graphics& g, juce::Rectangle<int> area, AudioSource const* source, juce::Colour fill,
                    bool selected) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandInMixer)
};
} // namespace vantelo::ui
