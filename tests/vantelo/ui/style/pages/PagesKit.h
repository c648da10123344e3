#pragma once

#include "vantelo/ui/style/TrackComponent.h"
#include "vantelo/ui/style/pages/PageMidiInput.h"

#include "support/TempHome.h"
#include "support/ui/RecordingServices.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/settings/Json.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/selectors/MidiRangeComponent.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/*  What the tests of the track headers' pages share: an owner that builds the pages of
    the bits it asks for, the first page of a header as a page kind, and the rig of the
    "Midi" page and its devices dialog.
*/
namespace testing_support::track_pages
{
using vantelo::AudioSource;
using vantelo::Track;
using vantelo::ui::TrackComponent;

/** An owner that builds one page and records its snapshots with the track's filter at that moment. */
class PageOwner : public TrackComponent::IParent
{
public:
    std::vector<Track*> const* tracks() const override { return nullptr; }
    vantelo::ui::MixerComponent::Operator* mixerOperator() override { return nullptr; }
    AudioSource::MultiSet* audioSourceMultiSet() override { return nullptr; }
    juce::SelectedItemSet<TrackComponent*>* selectedItemSet() override
    {
        return m_withSelection ? &m_selection : nullptr;
    }
    vantelo::ui::MidiEventsContainerComponent* midiEventsContainer() override { return nullptr; }
    juce::Button::Listener* removeTrackListener() override { return nullptr; }
    int trackPages(AudioSource*) override { return m_mask; }
    juce::SelectedItemSet<TrackComponent*> m_selection;
    bool m_withSelection = false;
    void snapshot() override
    {
        if (m_onSnapshot)
            m_onSnapshot();
        ++m_snapshots;
    }
    int getSelectInstrumentFlags() override { return 0; }
    bool prepareSelectInstrument(TrackComponent*, juce::String const&, PluginId const&) override { return true; }
    bool prepareRemoveInstrument(TrackComponent*, vantelo::VInstrument*) override { return true; }
    bool showHeader() const override { return false; }
    bool hasInputMoreButton() const override { return true; }
    void onClickInputMoreButton(AudioSource* source) override { m_more = source; }

    int m_mask = TrackComponent::PAGE_INSTRUMENT_INPUT;
    int m_snapshots = 0;
    std::function<void()> m_onSnapshot;
    AudioSource* m_more = nullptr;
};

template <class P>
P* pageOf(TrackComponent& header)
{
    auto const pages = header.pages();
    return pages.empty() ? nullptr : dynamic_cast<P*>(pages.front());
}

/*  Open loopback inputs by name; the page's saves of the settings side file counted (a live
    side file in a temporary folder, whose writer each save calls once), and its range window,
    which the services of the headers it holds (hold()) keep: m_rangeDone answers it with a
    range (OK) or nothing (Cancel).
*/
struct MidiPageRig
{
    using Page = TrackComponent::PageMidiInput;

    MidiPageRig()
    {
        sideFile.addWriter(&saves);
        services.onDialog = [this](testing_support::RecordingServices::Dialog& shown) {
            auto* window = dynamic_cast<vantelo::ui::MidiRangeComponent*>(shown.window.get());
            if (window == nullptr || window->m_ranges.empty())
                return;
            EXPECT_FALSE(shown.resizable);
            m_rangeOpenedWith = window->m_ranges.front();
            m_rangeDone = [window, done = shown.done](std::optional<juce::Range<int>> chosen) {
                if (chosen)
                    window->m_ranges.front() = *chosen;
                done(chosen ? 1 : 0);
            };
        };
        owner.m_mask = TrackComponent::PAGE_MIDI_INPUT;
    }
    ~MidiPageRig() { devices.closeAll(); }
    std::shared_ptr<vantelo::MidiInputPort> open(juce::String const& name)
    {
        return devices.open(ports.addInput(name), name);
    }

    void hold(TrackComponent& header) { services.hold(header); }

    /** Counts the saves of the side file it writes to. */
    struct SaveCounter : vantelo::Settings::Json::Writer
    {
        void writeJConfig(juce::DynamicObject*) const override { ++m_count; }
        mutable int m_count = 0;
    };
    struct Folder
    {
        ~Folder() { m_file.deleteRecursively(); }
        juce::File m_file = testing_support::makeTempFolder("midi-page");
    };

    Folder folder;
    vantelo::Settings::Json sideFile { folder.m_file.getChildFile("vantelo.jconfig") };
    SaveCounter saves;
    int const& m_saves = saves.m_count;
    testing_support::RecordingServices services;
    vantelo::LoopbackMidiPorts ports;
    vantelo::MidiInputDevices devices { ports };
    PageOwner owner;
    std::optional<juce::Range<int>> m_rangeOpenedWith;
    std::function<void(std::optional<juce::Range<int>>)> m_rangeDone;
};
} // namespace testing_support::track_pages
