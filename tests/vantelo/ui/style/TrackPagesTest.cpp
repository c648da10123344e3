#include "vantelo/ui/style/TrackPages.h"
#include "vantelo/ui/style/pages/DevicesAdvanced.h"
#include "vantelo/ui/style/pages/PageCTA.h"
#include "vantelo/ui/style/pages/PageFxInsert.h"
#include "vantelo/ui/style/pages/PageFxSend.h"
#include "vantelo/ui/style/pages/PageInstrumentInput.h"
#include "vantelo/ui/style/pages/PageMidiInput.h"
#include "vantelo/ui/style/pages/PagePhysicalInput.h"
#include "vantelo/ui/selectors/MidiRangeComponent.h"
#include "vantelo/ui/style/CTAComponent.h"

#include "kormi/midi/Events.h"
#include "kormi/ui/uidef.h"
#include "support/ui/RecordingServices.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/FakeAudioDeviceType.h"
#include "vantelo/audio/Returns.h"
#include "kormi/ui/CellComponents.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace track_pages_test
{
using vantelo::AudioSource;
using vantelo::Track;
using vantelo::ui::TrackComponent;
using vantelo::ui::TrackPages;

/** An owner that builds one page and records its snapshots with the track's filter at that moment. */
class PageOwner : public TrackComponent::IParent
{
public:
    std::vector<Track*> const* tracks() const override { return nullptr; }
    vantelo::ui::MixerComponent::Operator* mixerOperator() override { return nullptr; }
    AudioSource::MultiSet* audioSourceMultiSet() override { return nullptr; }
    // Null by default, so a header acts for itself; only a test that sets m_withSelection lets a
    // choice spread over the selected headers.
    juce::SelectedItemSet<TrackComponent*>* selectedItemSet() override { return m_withSelection ? &m_selection : nullptr; }
    vantelo::ui::MidiEventsContainerComponent* midiEventsContainer() override { return nullptr; }
    juce::Button::Listener* removeTrackListener() override { return nullptr; }
    // The mask decides which pages a header builds, so the tests set m_mask before they construct
    // the TrackComponent.
    int trackPages(AudioSource*) override { return m_mask; }
    juce::SelectedItemSet<TrackComponent*> m_selection;
    bool m_withSelection = false;
    void snapshot() override
    {
        // The hook runs before the count goes up and before snapshot() returns, so it sees the
        // track exactly as the page left it when asking for the snapshot.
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
    // The source handed over by the last click on the "more" button, null until then; a test waits
    // for it to become non-null.
    AudioSource* m_more = nullptr;
};

/** The factory in place for a test, and the previous one back afterwards. */
struct Pages
{
    Pages() { TrackPages::install(); }
    ~Pages() { TrackComponent::m_makePage_S = m_previous; }
    // A default member initialiser runs before the constructor body, so this keeps the factory
    // that was in place before install() replaces it.
    decltype(TrackComponent::m_makePage_S) m_previous = TrackComponent::m_makePage_S;
};

// Looks at the first page alone, so it suits owners whose mask asks for one page. The result is
// null both when the header has no pages and when the first one is of another class; callers check
// it before use where that could happen.
template <class P>
P* pageOf(TrackComponent& header)
{
    auto const pages = header.pages();
    return pages.empty() ? nullptr : dynamic_cast<P*>(pages.front());
}

constexpr unsigned VOLUME = (unsigned) kormi::midi::EventId::Volume;
constexpr unsigned PROGRAM = (unsigned) kormi::midi::EventId::ProgramChange;

// Both directions of the volume text: what a typed text parses to, and what a gain is shown as.
TEST(TrackInputPage, VolumeTexts)
{
    struct Case
    {
        char const* typed;
        // Empty when the text is refused.
        std::optional<float> value;
    };
    // The accepted range includes -144.5 but not 12: 11.99 passes, while 12 and -144.6 are refused
    // rather than clamped. Leading blanks and anything after the number are ignored, so " -3.5db"
    // gives -3.5 and "3abc" gives 3, but a text without digits, such as "db" or "-", gives
    // nothing.
    for (auto const& c : { Case { "-6", -6.0f }, Case { "-144.5", -144.5f }, Case { "12", std::nullopt },
             Case { "11.99", 11.99f }, Case { "-144.6", std::nullopt }, Case { "abc", std::nullopt },
             Case { " -3.5db", -3.5f }, Case { "3abc", 3.0f }, Case { "db", std::nullopt }, Case { "-", std::nullopt } })
    {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TrackComponent::PageInput::parseVolume(c.typed), c.value);
    }
    struct Text
    {
        float gain;
        char const* text;
    };
    // The level is 20 * log10(gain), so 0.5 reads -6.02. It is floored at -144.50: a gain of 1e-12
    // would be -240 dB, and zero or a negative gain has no logarithm, yet all three show the
    // floor.
    for (auto const& t : { Text { 1.0f, "Volume: 0.00db" }, Text { 0.0f, "Volume: -144.50db" }, Text { 0.5f, "Volume: -6.02db" },
             Text { 1e-12f, "Volume: -144.50db" }, Text { -1.0f, "Volume: -144.50db" } })
        EXPECT_EQ(TrackComponent::PageInput::volumeText(t.gain), t.text) << t.gain;
}

// A typed volume: the snapshot first, then the track's own filter without controller 7, then the gain.
TEST(TrackInputPage, TypedVolume)
{
    testing_support::withDesktopWindows(
        []
        {
            Pages pages;
            testing_support::StyleBuilder builder;
            // With every event passing in the style's filter, a cleared volume entry in the
            // track's own filter can only come from the page.
            builder.style().m_eventsFilter.setAll(true);
            auto& track = builder.track("Bass");
            PageOwner owner;
            std::vector<juce::String> seen;
            // Notes at each snapshot whether the track still has no filter of its own; undoing to
            // that snapshot can bring back the inherited state only if it was taken first.
            owner.m_onSnapshot = [&] { seen.push_back(track.m_pEventsFilter == nullptr ? "inherits" : "own"); };
            TrackComponent header(&owner, &track, -1);
            auto* page = pageOf<TrackComponent::PageInstrumentInput>(header);
            // A fatal assertion returns from the enclosing function only, here the lambda, which
            // is why these bodies return void.
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->m_volume.getText(), "Volume: 0.00db");

            struct Case
            {
                char const* typed;
                float gain;       // afterwards
                int snapshots;    // in all, afterwards
                char const* label;
            };
            // The cases run in turn on one track, so gain and snapshot count carry over. The two
            // refused texts leave the gain at 1 and the count at 0. Then -6 gives 10^(-6/20) =
            // 0.501187 and -3.5 gives 0.668344, while the lowest level, -144.5, is stored as
            // silence.
            for (auto const& c : { Case { "12", 1.0f, 0, "Volume: 0.00db" }, Case { "abc", 1.0f, 0, "Volume: 0.00db" },
                     Case { "-6", 0.501187f, 1, "Volume: -6.00db" }, Case { "-144.5", 0.0f, 2, "Volume: -144.50db" },
                     Case { " -3.5db", 0.668344f, 3, "Volume: -3.50db" } })
            {
                SCOPED_TRACE(c.typed);
                // A free-standing editor plays the part of the one a label opens: the page reads
                // the typed text from the editor passed to editorHidden(), not from the label.
                juce::TextEditor editor;
                editor.setText(c.typed);
                page->editorHidden(&page->m_volume, editor);
                EXPECT_NEAR(track.getGain(), c.gain, 1e-5);
                EXPECT_EQ(owner.m_snapshots, c.snapshots);
                EXPECT_EQ(page->m_volume.getText(), c.label);
            }
            // Three entries for five typed texts, as the refused ones took no snapshot. The first
            // finds the track inheriting, and the later two find the filter that the first
            // accepted volume gave it.
            EXPECT_EQ(seen, std::vector<juce::String>({ "inherits", "own", "own" })) << "the snapshot comes before the filter switch";
            ASSERT_NE(track.m_pEventsFilter, nullptr);
            // The own filter starts from what the style lets through and loses volume alone, so
            // program changes still pass.
            EXPECT_FALSE(track.m_pEventsFilter->is(VOLUME));
            EXPECT_TRUE(track.m_pEventsFilter->is(PROGRAM));
            EXPECT_TRUE(builder.style().m_eventsFilter.is(VOLUME)) << "the style's filter stays";

            // The editor shows the level alone with the number selected.
            juce::TextEditor editor;
            // The label's "Volume: " prefix is left out of the editor.
            page->editorShown(&page->m_volume, editor);
            EXPECT_EQ(editor.getText(), "-3.50db");
            // The end of the range is exclusive: 0 to 5 covers "-3.50" and leaves "db" unselected.
            // Typing over the number therefore keeps the suffix, which parseVolume() skips.
            EXPECT_EQ(editor.getHighlightedRegion(), juce::Range<int>(0, 5));

            header.setSize(TrackComponent::WIDTH, TrackComponent::HEIGHT);
            // setSize() calls resized() only when the size really changes, so the explicit call
            // makes sure the button is laid out.
            header.resized();
            page->m_more.triggerClick();
            // triggerClick() posts a message instead of calling the handler at once, so the click
            // arrives only while the loop is pumped.
            testing_support::pumpUntil([&] { return owner.m_more != nullptr; }, 1000);
            EXPECT_EQ(owner.m_more, &track);
            testing_support::snapshotOn(header, kormi::ui::Constants::Color::TRACK_BACKGROUND, "style-editor/track-input-page.png");
        });
}

// Drops: one action each; program change leaves the own filter after the snapshot, for a resultId only when the sound changed.
TEST(TrackInputPage, DropDispatch)
{
    testing_support::withDesktopWindows(
        []
        {
            Pages pages;
            testing_support::TempHome home;
            auto const programFile = home.folder().getChildFile("Piano.json");
            ASSERT_TRUE(programFile.replaceWithText(R"({"program": {"version": 3}})"));
            auto const notJson = home.folder().getChildFile("broken.json");
            // Well-formed JSON whose root is an array, so it holds no program object and the drop
            // has to be refused.
            ASSERT_TRUE(notJson.replaceWithText("[1, 2]"));

            auto object = [](std::initializer_list<std::pair<char const*, juce::var>> properties)
            {
                // The var takes a reference-counted hold on the object, so nobody has to delete
                // it.
                auto* o = new juce::DynamicObject();
                for (auto const& [name, value] : properties)
                    o->setProperty(name, value);
                return juce::var(o);
            };
            struct Case
            {
                char const* what;
                juce::var description;
                // The expected result of itemDropped().
                bool taken;
                // The hooks expected to run, in order and joined by blanks; empty for a refused
                // drop.
                juce::String calls;
                // Whether the track ends up with a filter of its own that stops program changes.
                bool programStripped;
            };
            // Only the path matters here: no such file is written, and the drop is still taken and
            // hands the path on.
            juce::String const sf = home.folder().getChildFile("Set.sf2").getFullPathName();
            // Program files and soundfonts go through the snapshot hook first, while a resultId
            // calls the instrument hook alone. A missing preset counts as 0, as in "Set.sf2 1 0",
            // and where both a resultId and a soundfont are given, the resultId wins.
            std::vector<Case> const cases {
                { "program", object({ { "id", "program" }, { "value", programFile.getFullPathName() } }), true,
                    "snapshot(inherits) program(" + programFile.getFullPathName() + ")", true },
                { "unreadable program", object({ { "id", "program" }, { "value", notJson.getFullPathName() } }), false, "", false },
                { "resultId", object({ { "id", "instrument" }, { "resultId", 5001 } }), true, "instrument(5001)", false },
                { "resultId changing the sound", object({ { "id", "instrument" }, { "resultId", 7 } }), true, "instrument(7)", true },
                { "sf", object({ { "id", "instrument" }, { "sf", sf }, { "bank", 1 } }), true,
                    "snapshot(inherits) soundfont(Set.sf2 1 0)", true },
                { "both", object({ { "id", "instrument" }, { "resultId", 5002 }, { "sf", sf } }), true, "instrument(5002)", false },
                { "other", object({ { "id", "style" }, { "value", "x" } }), false, "", false },
            };
            for (auto const& c : cases)
            {
                SCOPED_TRACE(c.what);
                // Each case gets a fresh style, track and header, as an own filter left by one
                // case would change what the next one reports.
                testing_support::StyleBuilder builder;
                builder.style().m_eventsFilter.setAll(true);
                auto& track = builder.track("Piano");
                PageOwner owner;
                TrackComponent header(&owner, &track, -1);
                auto* page = pageOf<TrackComponent::PageInstrumentInput>(header);
                ASSERT_NE(page, nullptr);
                juce::StringArray calls;
                // The page's four actions are replaced by recorders, so a drop shows what it would
                // do without loading a sound.
                page->m_drop.snapshot = [&] { calls.add(juce::String("snapshot(") + (track.m_pEventsFilter == nullptr ? "inherits" : "own") + ")"); };
                // The file itself holds only a version, so the path read here is a property the
                // page adds to the program object before it calls the hook.
                page->m_drop.program = [&](juce::DynamicObject& program) { calls.add("program(" + program.getProperty("fullPathName").toString() + ")"); };
                page->m_drop.instrument = [&](int id)
                {
                    calls.add("instrument(" + juce::String(id) + ")");
                    // Id 7 stands for a result that really changes the track's instrument, while
                    // 5001 and 5002 leave it alone. The page must therefore compare the sound
                    // before and after the call to decide about the filter.
                    if (id == 7)
                        track.setInstrument(std::make_shared<vantelo::Absent<vantelo::VInstrument>>("COUNT", PluginId(1, 7), "Piano"), true);
                };
                page->m_drop.soundfont = [&](juce::File const& file, int bank, int preset)
                { calls.add("soundfont(" + file.getFileName() + " " + juce::String(bank) + " " + juce::String(preset) + ")"); };
                EXPECT_EQ(page->itemDropped(c.description), c.taken);
                EXPECT_EQ(calls.joinIntoString(" "), c.calls);
                // The null test comes first: a track that still inherits has no filter to ask and
                // counts as not stripped.
                EXPECT_EQ(track.m_pEventsFilter != nullptr && !track.m_pEventsFilter->is(PROGRAM), c.programStripped);
                track.setInstrument(nullptr, true);
            }
        });
}

// The input menu over a fake device: labels and recorded channels agree; a sibling's taken channel.
TEST(TrackPhysicalInputPage, InputMenu)
{
    testing_support::withDesktopWindows(
        []
        {
            Pages pages;
            testing_support::FakeAudioDeviceType type { "Fake", { "Card" }, false, 4, 2 };
            // createDevice() hands over a raw pointer that the caller owns. The device is declared
            // before the services, so it outlives the pointer they are given further down.
            std::unique_ptr<juce::AudioIODevice> owned(type.createDevice("Card", "Card"));
            auto& device = *owned;
            testing_support::RecordingServices services; // the device the page lists

            auto itemsOf = [](juce::PopupMenu const& menu)
            {
                juce::StringArray items;
                // The second argument makes the iterator go into submenus, so the entries of
                // "Mono" and "Stereo" follow their heading in one flat list. A heading ends in
                // ">", a separator reads "--", and other lines start with their id.
                for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
                {
                    auto const& item = it.getItem();
                    if (item.isSeparator)
                        items.add("--");
                    else if (item.subMenu != nullptr)
                        items.add(item.text + ">");
                    else
                        items.add(juce::String(item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)"));
                }
                return items;
            };

            // Both inputs hang under one parent, which is what makes them siblings competing for
            // the same physical channels.
            AudioSource parent;
            AudioSource input;
            AudioSource sibling;
            input.setAudioParent(&parent, -1);
            sibling.setAudioParent(&parent, -1);
            PageOwner owner;
            owner.m_mask = TrackComponent::PAGE_PHYSICAL_INPUT;
            TrackComponent header(&owner, &input, -1);
            services.hold(header);
            auto* page = pageOf<TrackComponent::PagePhysicalInput>(header);
            ASSERT_NE(page, nullptr);

            // The services have no device yet. Id -2 marks a disabled notice in place of the
            // channels, and Clear is disabled too, as the source records no channel.
            EXPECT_EQ(itemsOf(*page->getInputMenu()), juce::StringArray({ "-2 (No Audio Device) (off)", "-1 Clear (off)" }));
            EXPECT_EQ(page->m_input.m_textButton.getButtonText(), TrackComponent::PagePhysicalInput::NO_CHANNEL_TEXT);

            services.m_pDevice = &device;
            // Opened with no active channels, the device exists but offers nothing to choose,
            // which has a notice of its own.
            device.open(juce::BigInteger(), juce::BigInteger(), 44100.0, 512);
            EXPECT_EQ(itemsOf(*page->getInputMenu()), juce::StringArray({ "-2 (Not Active Input Channels) (off)", "-1 Clear (off)" }));

            juce::BigInteger active;
            // The arguments are the first bit and the number of bits, so bits 2 and 3 are set;
            // channels count from zero here and from one in the labels.
            active.setRange(2, 2, true); // inputs 3 and 4
            device.open(active, juce::BigInteger(), 44100.0, 512);
            // Only active channels are listed. The id of a mono entry is its channel index plus
            // one, which keeps 0 free for a dismissed menu.
            EXPECT_EQ(itemsOf(*page->getInputMenu()),
                juce::StringArray({ "Mono>", "3 In 3", "4 In 4", "Stereo>", "2050 In 3 | In 4", "--", "-1 Clear (off)" }));

            struct Case
            {
                int id;
                int left, right;
                char const* shown;
            };
            // Each case builds on the one before. Id 0 is what a dismissed menu returns and
            // changes nothing. Id 3 stores channel 2 on the left and -1, meaning none, on the
            // right; the pair stores 2 and 3, and Clear puts both back to -1.
            for (auto const& c : { Case { 0, -1, -1, TrackComponent::PagePhysicalInput::NO_CHANNEL_TEXT }, Case { 3, 2, -1, "In 3" },
                     Case { 2050, 2, 3, "In 3 | In 4" }, Case { TrackComponent::PagePhysicalInput::CLEAR, -1, -1,
                                                              TrackComponent::PagePhysicalInput::NO_CHANNEL_TEXT } })
            {
                SCOPED_TRACE(c.id);
                page->onSelectInput(c.id);
                EXPECT_EQ(input.getInputChannel(0), c.left);
                EXPECT_EQ(input.getInputChannel(1), c.right);
                // Reads the label back from the stored channels, so the text is checked against
                // the recorded state and not against the id just chosen.
                page->updateUI();
                EXPECT_EQ(page->m_input.m_textButton.getButtonText(), c.shown);
                EXPECT_FALSE(page->m_input.m_missing) << "no false warning";
            }

            // A sibling holds input 4: taking the pair leaves it with none, its Clear disabled.
            sibling.setInputChannels(3, -1);
            // The pair covers channels 2 and 3, and the sibling holds 3. A physical channel
            // belongs to one of the siblings at a time, so the sibling loses it.
            page->onSelectInput(2050);
            EXPECT_EQ(sibling.getInputChannel(0), -1);
            EXPECT_EQ(sibling.getInputChannel(1), -1);
            // The static form builds a menu for a source that has no page, here to look at the
            // sibling's side.
            EXPECT_EQ(itemsOf(*TrackComponent::PagePhysicalInput::getInputMenuStatic(&sibling, &device)).strings.getLast(), "-1 Clear (off)");
            EXPECT_EQ(itemsOf(*page->getInputMenu()).strings.getLast(), "-1 Clear");

            // Input 4 goes inactive: the box names it by number, in warning colour.
            active.clearBit(3);
            // The device must be opened again for the new set to take effect. Channel 3 stays
            // recorded in the source, but no active input name belongs to it any more, so the
            // label falls back on its number, 3 + 1 = 4.
            device.open(active, juce::BigInteger(), 44100.0, 512);
            page->updateUI();
            EXPECT_EQ(page->m_input.m_textButton.getButtonText(), "In 3 | 4");
            EXPECT_TRUE(page->m_input.m_missing);

            // The inputs leave their parent while all three sources are still alive.
            input.setAudioParent(nullptr, -1);
            sibling.setAudioParent(nullptr, -1);
        });
}

/** Counts a watcher's entries in a source's listeners by the notifications it forwards. */
struct BusProbe
{
    // Returns how many times the page hears of one rename of the bus: 0 if it does not watch it, 1
    // if it is registered once, 2 if it is registered twice. The count is read without pumping, so
    // it relies on setName() notifying its listeners before it returns.
    static int registrations(AudioSource& bus, TrackComponent::PageFxSend& page)
    {
        int heard = 0;
        // The callback put in below refers to a local variable, so the page's own callback has to
        // be back in place before this function returns.
        auto const previous = page.m_watcher.m_onProperty;
        page.m_watcher.m_onProperty = [&heard, &bus](AudioSource* source, void*)
        {
            // One watcher serves several sources, so notifications from other sources are left out
            // of the count.
            if (source == &bus)
                ++heard;
        };
        // The added mark makes the name differ from the old one, so there is a change to report.
        // The bus keeps the longer name, which matters to nothing in the test.
        bus.setName(bus.getName() + "'");
        page.m_watcher.m_onProperty = previous;
        return heard;
    }
};

// The send page watches its parent's returns and each bus once; after a source change it follows the new parent's.
TEST(TrackFxPages, SendPageFollowsTheReturns)
{
    testing_support::withDesktopWindows(
        []
        {
            Pages pages;
            auto shared = AudioSource::Returns::createDefault("Returns");
            // m_pReturns is a static that tracks outside a style with its own returns fall back
            // on. It points at the local group during the test and gets its old value back at the
            // end.
            auto* previousShared = AudioSource::m_pReturns;
            AudioSource::m_pReturns = shared.get();
            {
                // The inner scope makes the styles, the header and its pages go away before the
                // static pointer is put back and the shared group is destroyed.
                testing_support::StyleBuilder first;
                testing_support::StyleBuilder second;
                auto& bass = first.track("Bass");
                auto& piano = second.track("Piano");
                second.style().m_pOwnReturns = AudioSource::Returns::createDefault(vantelo::Style::RETURNS_NAME);
                // The group and the flag go together: the flag tells that the style has its own
                // returns, and the group provides them. The first style gets neither, so its
                // tracks use the shared group.
                second.style().m_structureFlags |= vantelo::Style::STRUCTURE_OWN_RETURNS;
                PageOwner owner;
                owner.m_mask = TrackComponent::PAGE_FX_SEND | TrackComponent::PAGE_FX_INSERT;
                TrackComponent header(&owner, &bass, -1);
                auto const all = header.pages();
                // The insert page comes before the send page, although the mask names them the
                // other way round: the order belongs to the factory, not to the mask.
                ASSERT_EQ(all.size(), 2u);
                auto* inserts = dynamic_cast<TrackComponent::PageFxInsert*>(all[0]);
                auto* page = dynamic_cast<TrackComponent::PageFxSend*>(all[1]);
                ASSERT_NE(inserts, nullptr);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->m_pReturns, shared.get());
                for (auto* bus : shared->getChildren())
                    EXPECT_EQ(BusProbe::registrations(*bus, *page), 1);
                // Joining again must leave the watch list as it is, or each change of a bus would
                // be handled twice. One bus, the third, is enough to tell.
                page->listenParentSinks(true);
                EXPECT_EQ(BusProbe::registrations(*shared->getChildren()[2], *page), 1) << "joining twice registers once";

                // The insert list's changes come after the owner's snapshot.
                ASSERT_TRUE(inserts->m_pInserts->onBeforeChange);
                // Calls the hook by hand, as the insert list does before it changes something, so
                // the owner's snapshot still holds the old inserts.
                inserts->m_pInserts->onBeforeChange();
                EXPECT_EQ(owner.m_snapshots, 1);

                // The header and its pages live on and only their source changes, so the page must
                // let go of the shared buses and join those of the second style.
                header.rebind(&piano, true);
                // Borrowed from the style, so it must not be used after the reset() further down.
                auto* own = second.style().m_pOwnReturns.get();
                EXPECT_EQ(page->m_pReturns, own);
                EXPECT_EQ(page->m_sends.source(), &piano);
                EXPECT_EQ(inserts->m_pInserts->source(), &piano);
                for (auto* bus : shared->getChildren())
                    EXPECT_EQ(BusProbe::registrations(*bus, *page), 0) << "the old buses are no longer watched";
                for (auto* bus : own->getChildren())
                    EXPECT_EQ(BusProbe::registrations(*bus, *page), 1);

                // The group goes away first: the page forgets it and keeps working.
                second.style().m_pOwnReturns.reset();
                // The page has to clear its pointer while the group is being destroyed. The two
                // calls that follow run with the style's flag still set but no group behind it, so
                // they must cope with finding none.
                EXPECT_EQ(page->m_pReturns, nullptr);
                page->onSourceChanged();
                page->updateUI();
                // Back to the track on the shared group, which checks that the page can join
                // returns again after having had none.
                header.rebind(&bass, true);
            }
            AudioSource::m_pReturns = previousShared;
        });
}

/** A U-Shift rule with target Melody, a root chord, RTR soft and TJP stop. */
std::unique_ptr<vantelo::CTA> melodyShift()
{
    // The descriptions expected further down show these settings as kind 8, root 26, rtr 3, tjp 0
    // and range 10-90, so a setting lost in a change of rule class shows up in the text.
    auto rule = std::make_unique<vantelo::CTAUShift>();
    rule->m_kind = vantelo::CTA::KIND_MELODY;
    rule->m_spRoot = std::make_shared<vantelo::Chord>(vantelo::Note(26), nullptr);
    rule->m_rtr = vantelo::CTA::RTR_SOFT_RETRIGGER;
    rule->m_tjp = vantelo::CTA::TJP_STOP;
    rule->m_ctaRange = { 10, 90 };
    return rule;
}

// Flattens a rule into one line, so a single comparison covers both what a choice changes and what
// it must leave alone. A rule without a root chord prints "none", and "expects" prints 1 or 0 for
// the flag.
juce::String describe(vantelo::CTA const& rule)
{
    return TrackComponent::PageCTA::ruleText(rule) + " kind " + juce::String(rule.m_kind) + " root "
           + (rule.m_spRoot != nullptr ? juce::String(rule.m_spRoot->m_root.m_number) : juce::String("none")) + " rtr "
           + juce::String(rule.m_rtr) + " tjp " + juce::String(rule.m_tjp) + " expects "
           + juce::String((int) (rule.m_flags & vantelo::CTA::FLAG_EXPECTS_CHORD)) + " range " + juce::String(rule.m_ctaRange.m_start)
           + "-" + juce::String(rule.m_ctaRange.m_end);
}

// Rule classes carried over in a chain of choices, the ticks of the menu, and the root chord.
TEST(TrackCTAPage, RuleChoicesCarryTheSettings)
{
    testing_support::withDesktopWindows(
        []
        {
            Pages pages;
            testing_support::StyleBuilder builder;
            auto& track = builder.track("Bass");
            auto shift = std::make_unique<vantelo::CTANShift>();
            shift->m_kind = vantelo::CTA::KIND_BASS;
            // The raw pointer passes ownership to the track. The null second argument means the
            // rule for the whole track; a section in its place sets a rule for that section only.
            track.setCTA(shift.release(), nullptr);
            PageOwner owner;
            owner.m_mask = TrackComponent::PAGE_CTA;
            TrackComponent header(&owner, &track, -1);
            auto* page = pageOf<TrackComponent::PageCTA>(header);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->m_rule.m_textButton.getButtonText(), "CTA: N-Shift [Bass]");
            juce::StringArray ticked;
            // Kept in a variable, as the iterator walks the menu's own items and the menu must
            // outlive the loop.
            auto const menu = page->getCTAMenu();
            // The rules sit in submenus, so the walk has to be recursive to find the tick.
            for (juce::PopupMenu::MenuItemIterator it(*menu, true); it.next();)
                if (it.getItem().isTicked)
                    ticked.add(juce::String(it.getItem().itemID) + " " + it.getItem().text);
            EXPECT_EQ(ticked, juce::StringArray({ "9 Bass" }));

            // This goes past the page, which shows the new rule only after updateUI().
            track.setCTA(melodyShift().release(), nullptr);
            page->updateUI();
            struct Case
            {
                int id;
                char const* after;
            };
            // Each choice starts from the rule the last one left. Id 0 keeps everything. Fixed,
            // Bypass and Free drop the kind to 0 but keep root, rtr and range. Free turns tjp from
            // 0 to 1, and D-Shift then carries that 1 over, which shows that settings come from
            // the previous rule and not from the first one.
            for (auto const& c : { Case { 0, "CTA: U-Shift [Melody] kind 8 root 26 rtr 3 tjp 0 expects 1 range 10-90" },
                     Case { 16, "CTA: Fixed kind 0 root 26 rtr 3 tjp 0 expects 1 range 10-90" },
                     Case { 1, "CTA: Bypass kind 0 root 26 rtr 3 tjp 0 expects 0 range 10-90" },
                     Case { 2, "CTA: Free kind 0 root 26 rtr 3 tjp 1 expects 0 range 10-90" },
                     Case { 13, "CTA: D-Shift [Bass] kind 1 root 26 rtr 3 tjp 1 expects 1 range 10-90" } })
            {
                SCOPED_TRACE(c.id);
                page->onSelectCTA(c.id);
                // The rule is fetched again each time, because a choice of another class puts a
                // new object in the track and a pointer to the old one would not do.
                EXPECT_EQ(describe(*track.getCTA(nullptr)), c.after);
                EXPECT_EQ(page->m_rule.m_textButton.getButtonText(), TrackComponent::PageCTA::ruleText(*track.getCTA(nullptr)));
            }
            // Five choices but four snapshots: the dismissed menu took none.
            EXPECT_EQ(owner.m_snapshots, 4);

            // "Inherit Style" empties the root; again with no root it does nothing, not even a snapshot.
            page->onSelectChord(nullptr, nullptr);
            // Only the root goes; the rule itself stays in the track.
            EXPECT_EQ(track.getCTA(nullptr)->m_spRoot, nullptr);
            EXPECT_EQ(owner.m_snapshots, 5);
            page->onSelectChord(nullptr, nullptr);
            EXPECT_EQ(owner.m_snapshots, 5);
            // A root of 29 differs from the earlier 26, so the old chord coming back could not
            // pass for the new one. The rule has no root at this point, so one has to be made.
            vantelo::Chord const chord(vantelo::Note(29), nullptr);
            page->onSelectChord(nullptr, &chord);
            ASSERT_NE(track.getCTA(nullptr)->m_spRoot, nullptr);
            EXPECT_EQ(track.getCTA(nullptr)->m_spRoot->m_root.m_number, 29);
        });
}

// Three selected headers: one snapshot, three rules, three refreshed pages; an unselected header changes alone.
TEST(TrackCTAPage, SelectedTracksTogether)
{
    testing_support::withDesktopWindows(
        []
        {
            Pages pages;
            testing_support::StyleBuilder builder;
            PageOwner owner;
            owner.m_mask = TrackComponent::PAGE_CTA;
            owner.m_withSelection = true;
            // Declared after the owner, so the headers are destroyed first and their pointer to it
            // stays valid to the end.
            std::vector<std::unique_ptr<TrackComponent>> headers;
            for (auto const* name : { "Bass", "Piano", "Strings", "Drums" })
            {
                auto& track = builder.track(name);
                track.setCTA(new vantelo::CTANShift(), nullptr);
                headers.push_back(std::make_unique<TrackComponent>(&owner, &track, -1));
            }
            // The first three headers are selected; "Drums" stays out as the one that must not
            // change.
            for (int i = 0; i < 3; ++i)
                owner.m_selection.addToSelection(headers[(size_t) i].get());
            // Finds each page anew and reads its label, so a page that was changed but not
            // refreshed would show its old text.
            auto texts = [&]
            {
                juce::StringArray seen;
                for (auto& h : headers)
                    seen.add(pageOf<TrackComponent::PageCTA>(*h)->m_rule.m_textButton.getButtonText());
                return seen;
            };
            // The choice is made on the middle header, so the change has to reach headers on both
            // sides of it.
            pageOf<TrackComponent::PageCTA>(*headers[1])->onSelectCTA(1);
            EXPECT_EQ(owner.m_snapshots, 1);
            EXPECT_EQ(texts(), juce::StringArray({ "CTA: Bypass", "CTA: Bypass", "CTA: Bypass", "CTA: N-Shift [Chord]" }));
            // The fourth header is not in the selection, so its choice leaves the selected ones
            // alone even though a selection exists.
            pageOf<TrackComponent::PageCTA>(*headers[3])->onSelectCTA(17);
            EXPECT_EQ(owner.m_snapshots, 2);
            EXPECT_EQ(texts(), juce::StringArray({ "CTA: Bypass", "CTA: Bypass", "CTA: Bypass", "CTA: Guitar" }));
            // The selection holds plain pointers to the headers, so it is emptied before they are
            // destroyed.
            owner.m_selection.deselectAll();
        });
}

// Section rules hide the menu behind the notice; "Advanced" opens on the track of its style only.
TEST(TrackCTAPage, NoticesAndAdvanced)
{
    testing_support::withDesktopWindows(
        []
        {
            Pages pages;
            testing_support::StyleBuilder builder;
            auto& main = builder.section("Main A", 100, 1);
            auto& track = builder.track("Bass");
            track.setCTA(new vantelo::CTANShift(), nullptr);
            PageOwner owner;
            owner.m_mask = TrackComponent::PAGE_CTA;
            int opened = 0;
            // The dialog's callback, kept outside the header's scope so that it can also be called
            // once the page is gone.
            std::function<void()> written;
            testing_support::RecordingServices services; // the rule dialog, kept unshown
            // Runs in place of showing the dialog. It checks what the dialog was built for and
            // keeps its callback, so the test can act as the dialog later on.
            services.onDialog = [&](testing_support::RecordingServices::Dialog& shown)
            {
                auto* dialog = testing_support::RecordingServices::content<vantelo::ui::CTAComponent>(shown);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(&dialog->m_track, &track);
                EXPECT_EQ(&dialog->m_style, &builder.style());
                EXPECT_TRUE(shown.resizable);
                ++opened;
                written = dialog->m_onWritten;
            };
            {
                // The header lives in an inner scope, which ends before the last call of
                // written().
                TrackComponent header(&owner, &track, -1);
                services.hold(header);
                header.setSize(TrackComponent::WIDTH, TrackComponent::HEIGHT);
                auto* page = pageOf<TrackComponent::PageCTA>(header);
                ASSERT_NE(page, nullptr);
                EXPECT_TRUE(page->m_rule.isVisible());
                testing_support::snapshotOn(header, kormi::ui::Constants::Color::TRACK_BACKGROUND, "style-editor/track-cta-page.png");

                // A rule for one section beside the general one. A single box cannot show both, so
                // the rule and chord boxes give way and "Advanced" remains as the way to edit
                // them.
                track.setCTA(new vantelo::CTANShift(), &main);
                page->updateUI();
                EXPECT_FALSE(page->m_rule.isVisible());
                EXPECT_FALSE(page->m_chord.isVisible());
                EXPECT_TRUE(page->m_advanced.isVisible());
                testing_support::snapshotOn(header, kormi::ui::Constants::Color::TRACK_BACKGROUND, "style-editor/track-cta-multiple.png");

                // The click travels as a message, so the dialog turns up only during the pumping
                // below.
                page->m_advanced.triggerClick();
                ASSERT_TRUE(testing_support::pumpUntil([&] { return opened == 1; }, 1000));
                // The dialog writes the rules back without the section rule: the menu returns.
                track.setCTAs(std::make_unique<vantelo::CTANShift>(), {});
                // No updateUI() here: the callback itself has to refresh the page.
                written();
                EXPECT_TRUE(page->m_rule.isVisible());
            }
            written(); // the page has gone: nothing happens

            // A track no longer in its style: no dialog.
            vantelo::Track loose;
            TrackComponent header(&owner, &loose, -1);
            services.hold(header);
            // Called directly and not through the button, so a dialog would have been counted by
            // the time the next line runs.
            pageOf<TrackComponent::PageCTA>(header)->openAdvanced();
            EXPECT_EQ(opened, 1);
        });
}

// ---- The "Midi" page and its devices dialog, on loopback inputs -------------------------

/*  Open loopback inputs by name; the page's save recorded, and its range window, which the
    services of the headers it holds (hold()) keep: m_rangeDone answers it with a range (OK)
    or nothing (Cancel).
*/
struct MidiPageRig
{
    using Page = TrackComponent::PageMidiInput;

    MidiPageRig()
    {
        // The save hook is a static shared by all MIDI pages, and it captures this rig, so the
        // destructor has to clear it. For the same reason the rig must stay where it was built.
        Page::m_save_S = [this] { ++m_saves; };
        services.onDialog = [this](testing_support::RecordingServices::Dialog& shown) {
            // Other dialogs, and a range window without ranges, are ignored and leave m_rangeDone
            // as it was.
            auto* window = dynamic_cast<vantelo::ui::MidiRangeComponent*>(shown.window.get());
            if (window == nullptr || window->m_ranges.empty())
                return;
            EXPECT_FALSE(shown.resizable);
            m_rangeOpenedWith = window->m_ranges.front();
            // The window is borrowed, so the answer may be given only while the services still
            // hold it; the closing callback is copied into the closure.
            m_rangeDone = [window, done = shown.done](std::optional<juce::Range<int>> chosen) {
                // The range goes into the window before done() runs, because the page reads its
                // result from there; 1 stands for OK and 0 for Cancel.
                if (chosen)
                    window->m_ranges.front() = *chosen;
                done(chosen ? 1 : 0);
            };
        };
        owner.m_mask = TrackComponent::PAGE_MIDI_INPUT;
    }
    // The body runs before any member is destroyed, so the inputs are closed while the ports and
    // the device list still exist.
    ~MidiPageRig()
    {
        devices.closeAll();
        Page::m_save_S = nullptr;
    }
    // Adds a loopback port and opens it under the same name; the returned pointer lets a test
    // compare it with the device stored in a track.
    std::shared_ptr<vantelo::MidiInputPort> open(juce::String const& name) { return devices.open(ports.addInput(name), name); }

    void hold(TrackComponent& header) { services.hold(header); }

    testing_support::RecordingServices services;
    Pages pages;
    vantelo::LoopbackMidiPorts ports;
    // Built on the ports, so it must be declared after them; members are destroyed in reverse
    // order, so it also goes first.
    vantelo::MidiInputDevices devices { ports };
    PageOwner owner;
    int m_saves = 0;
    // Stays empty until a range window opens, which lets a test check that none did.
    std::optional<juce::Range<int>> m_rangeOpenedWith;
    std::function<void(std::optional<juce::Range<int>>)> m_rangeDone;
};

/** The page on a track "Lead", with the input "Keys" open. */
struct MidiPageOnTrack
{
    // The members are initialised in the order they are declared, and each one uses earlier ones:
    // the input is open before the header builds its page, and the page is looked up only after
    // that.
    MidiPageRig rig;
    std::shared_ptr<vantelo::MidiInputPort> keys = rig.open("Keys");
    testing_support::StyleBuilder builder;
    Track& track = builder.track("Lead");
    TrackComponent header { &rig.owner, &track, -1 };
    TrackComponent::PageMidiInput* page = pageOf<TrackComponent::PageMidiInput>(header);
    // The comma expression runs hold() as part of the initialisation, so the fixture needs no
    // constructor; the value itself is always true.
    bool held = (rig.hold(header), true); // its range window through the rig's services
};

struct MenuLine
{
    int id;
    juce::String text;
    bool ticked;
    bool operator==(MenuLine const& o) const { return id == o.id && text == o.text && ticked == o.ticked; }
};

// Lists the top level only and leaves separators out, so an index into the result counts the
// visible entries, not all items of the menu.
std::vector<MenuLine> linesOf(juce::PopupMenu const& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        if (!item.isSeparator)
            lines.push_back({ item.itemID, item.text, item.isTicked });
    }
    return lines;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// MenuLine; failures then print the entries in readable form.
void PrintTo(MenuLine const& l, std::ostream* os) { *os << l.id << " " << l.text << (l.ticked ? " (ticked)" : ""); }

// The device menu lists the open inputs without the chords one, counting only those listed.
TEST(TrackMidiPage, DeviceMenuAndChoices)
{
    testing_support::withDesktopWindows(
        []
        {
            MidiPageRig rig;
            testing_support::StyleBuilder builder;
            auto& track = builder.track("Lead");
            {
                // Built while no input is open, and gone again before the first one opens.
                TrackComponent header(&rig.owner, &track, -1);
                auto* page = pageOf<TrackComponent::PageMidiInput>(header);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "No Enabled Midi Devices");
                EXPECT_FALSE(page->m_device.isEnabled());
            }
            auto a = rig.open("A");
            auto c = rig.open("C");
            auto b = rig.open("B");
            rig.devices.setRoleInput(vantelo::MidiInputDevices::ROLE_CHORDS, c);
            TrackComponent header(&rig.owner, &track, -1);
            auto* page = pageOf<TrackComponent::PageMidiInput>(header);
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->m_device.isEnabled());
            EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "Main Device (None Enabled)");
            // The inputs were opened as A, C, B. C serves the chords and drops out, so the ids run
            // on without a gap and B gets 2, although it was opened third. An id is thus a
            // position in the current list, not a lasting name for a device.
            EXPECT_EQ(linesOf(*page->getDeviceMenu()),
                std::vector<MenuLine>({ { -1, "Main Device (None Enabled)", true }, { 1, "A", false }, { 2, "B", false },
                    { -2, "Advanced...", false } }));

            page->onSelectDevice(2);
            // A copy of the entry, so it has to be read again after the next choice.
            auto first = track.m_midiInputs.front();
            EXPECT_EQ(first.device, b.get());
            EXPECT_EQ(first.id, b->getIdentifier());
            EXPECT_EQ(first.name, "B");
            // A chosen device has flags 6 and the main device 7. The lowest bit marks the main
            // entry, which follows whichever input has that role and therefore stores no device
            // pointer of its own.
            EXPECT_EQ(first.flags, 6u);
            EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "B");
            EXPECT_EQ(rig.m_saves, 1);
            // Entry 0 is the main device and 1 is A, so index 2 is B.
            EXPECT_TRUE(linesOf(*page->getDeviceMenu())[2].ticked);

            page->onSelectDevice(7); // no such entry: only the save
            EXPECT_EQ(track.m_midiInputs.front().device, b.get());
            EXPECT_EQ(rig.m_saves, 2);

            rig.devices.setRoleInput(vantelo::MidiInputDevices::ROLE_MAIN, a);
            page->onSelectDevice(TrackComponent::PageMidiInput::MAIN_DEVICE);
            first = track.m_midiInputs.front();
            EXPECT_EQ(first.id, "__main__");
            EXPECT_EQ(first.name, "");
            EXPECT_EQ(first.device, nullptr);
            EXPECT_EQ(first.flags, 7u);
            EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "Main Device (A)");
            EXPECT_EQ(rig.m_saves, 3);

            // Bound to the chords input, and to an input that is not open.
            struct Case
            {
                juce::String id, name;
                vantelo::MidiInputPort* device;
                char const* text;
                bool missing;
            };
            for (auto const& k : { Case { c->getIdentifier(), "C", c.get(), "C(Used for Chords)", false },
                     Case { "gone", "Old Keys", nullptr, "Old Keys (Not Enabled)", true } })
            {
                // Edits the track's entry behind the page's back, hence the updateUI() below.
                // Flags of 6 leave out the main bit, so the page goes by the id, name and device
                // set here.
                track.m_midiInputs.edit([&](auto& list) {
                    list.front().flags = 6;
                    list.front().id = k.id;
                    list.front().name = k.name;
                    list.front().device = k.device;
                });
                page->updateUI();
                EXPECT_EQ(page->m_device.m_textButton.getButtonText(), k.text);
                EXPECT_EQ(page->m_device.m_missing, k.missing) << k.text;
            }

            // An empty list: the boxes stay empty and the selections change nothing.
            track.m_midiInputs.clear();
            // A second header on the same track, built while the list is empty.
            TrackComponent empty(&rig.owner, &track, -1);
            auto* bare = pageOf<TrackComponent::PageMidiInput>(empty);
            EXPECT_EQ(bare->m_channel.m_textButton.getButtonText(), "");
            // With no first entry to change, a selection must neither touch one nor add one.
            bare->onSelectDevice(1);
            bare->onSelectMidiIn(3);
            EXPECT_TRUE(track.m_midiInputs.empty());
        });
}

// Channel, velocity and range boxes.
TEST(TrackMidiPage, ChannelVelocityAndRange)
{
    testing_support::withDesktopWindows(
        []
        {
            MidiPageOnTrack fixture;
            auto& rig = fixture.rig;
            auto& track = fixture.track;
            auto* page = fixture.page;
            ASSERT_NE(page, nullptr);

            struct Channel
            {
                int id, stored;
                char const* text;
                int saves;
            };
            // Choosing the same channel twice saves twice. "All" has the menu id -1 and is stored
            // as channel 0, as id 0 is already taken by the dismissed menu; that last case leaves
            // the count at 3.
            for (auto const& k : { Channel { 5, 5, "Midi In: 5", 1 }, Channel { 5, 5, "Midi In: 5", 2 },
                     Channel { -1, 0, "Midi In: All", 3 }, Channel { 0, 0, "Midi In: All", 3 } })
            {
                page->onSelectMidiIn(k.id);
                EXPECT_EQ(track.m_midiInputs.front().channel, k.stored) << k.id;
                EXPECT_EQ(page->m_channel.m_textButton.getButtonText(), k.text);
                EXPECT_EQ(rig.m_saves, k.saves) << "a same channel still saves, a dismissed menu does not";
            }
            EXPECT_TRUE(linesOf(*page->getMidiInMenu()).front().ticked);

            struct Velocity
            {
                int velocity;
                char const* text;
                bool dynamic, fixed, boost;
            };
            // One sample value for each mode: -1 shows as D, 64 as F and 1020 as B.
            for (auto const& v : { Velocity { -1, "Velocity D", true, false, false }, Velocity { 64, "Velocity F", false, true, false },
                     Velocity { 1020, "Velocity B", false, false, true } })
            {
                track.m_midiVelocity = v.velocity;
                // The value was written straight into the track. Passing 0, a dismissed menu,
                // keeps it and still refreshes the label.
                page->onVelocity(0);
                EXPECT_EQ(page->m_velocity.m_textButton.getButtonText(), v.text);
                std::vector<bool> ticks;
                auto const menu = page->getVelocityMenu();
                for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
                    ticks.push_back(it.getItem().isTicked);
                // The menu has three entries, and just the one for the current mode is ticked.
                EXPECT_EQ(ticks, std::vector<bool>({ v.dynamic, v.fixed, v.boost })) << v.velocity;
            }
            page->onVelocity(-1);
            EXPECT_EQ(track.m_midiVelocity.load(), -1);

            page->onSelectRange(2);
            EXPECT_EQ(track.m_midiRange.load(), Track::MIDI_RANGE_CHORDS);
            EXPECT_EQ(page->m_range.m_textButton.getButtonText(), "Chords Range");
            EXPECT_FALSE(rig.m_rangeOpenedWith) << "a preset range opens the menu, not the window";

            // An explicit range of 0 to 127 counts as custom even though it spans all notes; the
            // "Full Range" entry chosen at the end is a preset of its own.
            track.m_midiRange = juce::Range<int>(0, 127);
            page->updateUI();
            EXPECT_EQ(page->m_range.m_textButton.getButtonText(), "Custom Range");
            EXPECT_EQ(linesOf(*page->getRangeMenu())[3], (MenuLine { 4, "Custom Range", true }));
            page->onRangeClick(); // a custom range opens the window at once
            ASSERT_TRUE(rig.m_rangeOpenedWith);
            EXPECT_EQ(*rig.m_rangeOpenedWith, juce::Range<int>(0, 127));
            // Plays the OK button with a new range.
            rig.m_rangeDone(juce::Range<int>(36, 60));
            EXPECT_EQ(track.m_midiRange.load(), juce::Range<int>(36, 60));
            // The entry opens the window again, which also renews m_rangeDone; an answer without a
            // range must leave 36 to 60 in place.
            page->onSelectRange(4);
            rig.m_rangeDone(std::nullopt); // Cancel
            EXPECT_EQ(track.m_midiRange.load(), juce::Range<int>(36, 60));
            EXPECT_EQ(page->m_range.m_textButton.getButtonText(), "Custom Range");
            page->onSelectRange(1);
            EXPECT_EQ(page->m_range.m_textButton.getButtonText(), "Full Range");
        });
}

// The octave box shifts the transposition by whole octaves and keeps the rest.
TEST(TrackMidiPage, OctaveArrows)
{
    testing_support::withDesktopWindows(
        []
        {
            MidiPageOnTrack fixture;
            auto& track = fixture.track;
            auto& header = fixture.header;
            auto* page = fixture.page;
            ASSERT_NE(page, nullptr);
            auto& box = page->m_octave;
            struct Case
            {
                int from;
                bool up;
                int to;
                char const* before;
                char const* after;
            };
            // An arrow adds or takes 12, and the label shows the transposition divided by 12 and
            // cut towards zero. So 7 becomes 19 and reads +1, while 7 down to -5 reads 0 before
            // and after, since -5 / 12 is cut to 0 and not rounded down to -1.
            for (auto const& c : { Case { 7, true, 19, "Octave (0)", "Octave (+1)" }, Case { 7, false, -5, "Octave (0)", "Octave (0)" },
                     Case { 12, false, 0, "Octave (+1)", "Octave (0)" }, Case { -24, false, -36, "Octave (-2)", "Octave (-3)" } })
            {
                SCOPED_TRACE(c.from);
                track.setMidiOutputTransposition(c.from);
                // On the message thread the box follows the track at once, so nothing is pumped
                // here.
                EXPECT_EQ(box.m_formatter(box.m_value), c.before);
                (c.up ? box.m_increment : box.m_decrement).triggerClick();
                // The click is a posted message, so the test waits for the value to leave its
                // starting point before it compares.
                testing_support::pumpUntil([&] { return track.m_midiOutputTransposition.load() != c.from; }, 2000);
                EXPECT_EQ(track.m_midiOutputTransposition.load(), c.to);
                EXPECT_EQ(box.m_formatter(box.m_value), c.after);
            }

            // A change made on another thread reaches the box through the message thread.
            std::thread elsewhere([&] { track.setMidiOutputTransposition(31); });
            // Once joined, the track has its new value; what remains is the message that carries
            // it to the box.
            elsewhere.join();
            // The box holds the fraction 31 / 12 = 2.58, hence the limit of 2.5, and the label
            // cuts it to +2. The loop left the box at -3, so the old value cannot meet the limit.
            EXPECT_TRUE(testing_support::pumpUntil([&] { return box.m_value > 2.5f; }, 2000));
            EXPECT_EQ(box.m_formatter(box.m_value), "Octave (+2)");

            track.setMidiOutputTransposition(7);
            header.setSize(TrackComponent::WIDTH, TrackComponent::HEIGHT);
            header.resized();
            // The three boxes must end on the same right edge.
            EXPECT_EQ(page->m_range.getRight(), page->m_device.getRight());
            EXPECT_EQ(page->m_octave.getRight(), page->m_device.getRight());
            testing_support::snapshotOn(header, kormi::ui::Constants::Color::TRACK_BACKGROUND, "style-editor/track-midi-page.png");
        });
}

// The devices dialog's rows, its cells and OK.
TEST(TrackMidiDevices, RowsCellsAndOK)
{
    testing_support::withDesktopWindows(
        []
        {
            using Dialog = TrackComponent::PageMidiInput::DevicesAdvanced;
            MidiPageRig rig;
            auto keys = rig.open("Keys");
            auto pads = rig.open("Pads");
            rig.devices.setRoleInput(vantelo::MidiInputDevices::ROLE_MAIN, keys);
            testing_support::StyleBuilder builder;
            auto& track = builder.track("Lead");
            // An entry whose id matches no open input. The dialog has to give it a row, or
            // pressing OK would drop a device that is merely unplugged.
            Track::MidiInput gone;
            gone.id = "gone";
            gone.name = "Old Keys";
            gone.flags = Track::MidiInput::FLAG_NOTES;
            track.m_midiInputs.push_back(gone);

            testing_support::RecordingServices services; // the refusals the dialogs it holds tell
            {
                Dialog dialog(&track);
                EXPECT_EQ(dialog.getName(), "Input Midi Devices (Lead)");
                EXPECT_EQ(dialog.getWidth(), 640);
                EXPECT_EQ(dialog.getHeight(), 480);
                ASSERT_EQ(dialog.m_rows.size(), 4u);
                struct Row
                {
                    char const* name;
                    uint32_t flags;
                    bool available;
                };
                // First the main device, then the open inputs, then missing ones from the track's
                // list. The main row shows 7 because a new track listens to the main device, and
                // open inputs that the track does not use show 0.
                for (auto const& [k, row] : std::vector<std::pair<size_t, Row>> { { 0, { "Main Device (Keys)", 7, true } },
                         { 1, { "Keys", 0, true } }, { 2, { "Pads", 0, true } }, { 3, { "Old Keys", 2, false } } })
                {
                    EXPECT_EQ(dialog.m_rows[k].name, row.name);
                    EXPECT_EQ(dialog.m_rows[k].flags, row.flags) << row.name;
                    EXPECT_EQ(dialog.m_rows[k].available, row.available) << row.name;
                }
                // The missing device's name is drawn in red, the others not.
                auto redIn = [&](int row) {
                    // The image starts out transparent, so just what paintCell() draws can count;
                    // the alpha limit leaves out the faint edges of the letters.
                    juce::Image image(juce::Image::ARGB, 170, 22, true);
                    juce::Graphics g(image);
                    dialog.paintCell(g, row, 1, 170, 22, false);
                    return testing_support::countWhere(image, image.getBounds(), [](juce::Colour p) {
                        return p.getAlpha() > 200 && std::abs(p.getRed() - 205) < 20 && std::abs(p.getGreen() - 92) < 20;
                    });
                };
                EXPECT_GT(redIn(3), 0);
                EXPECT_EQ(redIn(2), 0);

                // Cells: a toggle and a combo write their row; a reused cell shows its new row.
                auto* notes = dynamic_cast<kormi::ui::CellToggleComponent*>(dialog.refreshComponentForCell(2, 3, false, nullptr));
                ASSERT_NE(notes, nullptr);
                EXPECT_FALSE(notes->m_toggle.getToggleState());
                notes->m_toggle.triggerClick();
                // The toggle's click is posted like any other, so the row changes only while the
                // loop runs.
                testing_support::pumpUntil([&] { return dialog.m_rows[2].flags != 0; }, 2000);
                EXPECT_EQ(dialog.m_rows[2].flags, 2u);
                // Handing in an existing component asks for it to be reused: the same pointer must
                // come back, now bound to row 0.
                EXPECT_EQ(dialog.refreshComponentForCell(0, 3, false, notes), notes);
                EXPECT_TRUE(notes->m_toggle.getToggleState()) << "row 0 passes notes";
                // A table would own its cell components; with the test calling in its place, the
                // test deletes them.
                delete notes;
                auto* channel = dynamic_cast<kormi::ui::CellComboComponent*>(dialog.refreshComponentForCell(1, 2, false, nullptr));
                ASSERT_NE(channel, nullptr);
                // A combo box uses id 0 for "nothing selected", so the ids are the channel plus
                // one: id 1 means channel 0, which is all channels.
                EXPECT_EQ(channel->m_combo.getSelectedId(), 1);
                // Sent synchronously, so the row is already written on the next line: id 8 stores
                // channel 7.
                channel->m_combo.setSelectedId(8, juce::sendNotificationSync);
                EXPECT_EQ(dialog.m_rows[1].channel, 7);
                EXPECT_EQ(dialog.refreshComponentForCell(0, 2, false, channel), channel);
                EXPECT_EQ(channel->m_combo.getSelectedId(), 1) << "row 0 listens on all channels";
                // Binding the cell to row 0 sets the combo to 1. If that counted as a choice, it
                // could overwrite the channel of row 1, to which the cell was bound before.
                EXPECT_EQ(dialog.m_rows[1].channel, 7) << "reusing the cell wrote nothing";
                delete channel;
                // The name column has no component, as paintCell() draws it.
                EXPECT_EQ(dialog.refreshComponentForCell(0, 1, false, nullptr), nullptr);
            }

            struct Case
            {
                char const* what;
                std::vector<uint32_t> flags; // per row
                std::vector<std::pair<juce::String, uint32_t>> inputs; // (name, flags); empty: refused
            };
            // A row without flags gives no entry. In the second case Pads carries notes and the
            // main device does not, so Pads moves to the front, the entry the page shows. In the
            // last case the main row has just the bit that marks it as main, which ticks nothing,
            // so OK is refused.
            for (auto const& c : std::vector<Case> {
                     { "cc on one device", { 0, 4, 0, 0 }, { { "Keys", 4 } } },
                     { "the first notes input first", { 5, 0, 2, 0 }, { { "Pads", 2 }, { "Main Device (Keys)", 5 } } },
                     { "a missing device stays", { 7, 0, 0, 2 }, { { "Main Device (Keys)", 7 }, { "Old Keys", 2 } } },
                     { "nothing ticked", { 1, 0, 0, 0 }, {} } })
            {
                SCOPED_TRACE(c.what);
                // Keeps the list as it was. An accepted case puts it back at the end, so the next
                // dialog again finds the missing device and builds four rows; a refused case has
                // nothing to put back.
                auto const before = track.m_midiInputs.load();
                // Messages from earlier cases would otherwise appear in titles().
                services.told.clear();
                Dialog dialog(&track);
                services.hold(dialog);
                for (size_t k = 0; k < c.flags.size(); ++k)
                    dialog.m_rows[k].flags = c.flags[k];
                bool const accepted = dialog.onOK();
                EXPECT_EQ(accepted, !c.inputs.empty());
                if (!accepted)
                {
                    EXPECT_EQ(services.titles(), std::vector<juce::String>({ "Invalid Selection" }));
                    EXPECT_EQ(track.m_midiInputs.load(), before) << "the track keeps its list";
                    continue;
                }
                ASSERT_EQ(track.m_midiInputs.size(), c.inputs.size());
                for (size_t k = 0; k < c.inputs.size(); ++k)
                {
                    auto const& input = track.m_midiInputs[k];
                    EXPECT_EQ(input.name, c.inputs[k].first);
                    EXPECT_EQ(input.flags, c.inputs[k].second);
                    // The main entry follows a role and the missing device is not open, so both
                    // store a null pointer; any other entry must point at the open input with its
                    // id.
                    auto const expected = input.id == "gone" || (input.flags & 1) != 0 ? nullptr : rig.devices.findInput(input.id).get();
                    EXPECT_EQ(input.device, expected) << input.name;
                }
                track.m_midiInputs = *before;
            }
        });
}

// "Advanced..." opens the dialog on the page's track; its OK refreshes the page and saves.
TEST(TrackMidiDevices, OpenedFromThePage)
{
    testing_support::withDesktopWindows(
        []
        {
            MidiPageRig rig;
            auto keys = rig.open("Keys");
            auto pads = rig.open("Pads");
            testing_support::StyleBuilder builder;
            auto& track = builder.track("Lead");
            TrackComponent::PageMidiInput::DevicesAdvanced* shown = nullptr;
            std::function<void(int)> closed;
            // Replaces the handler the rig set up for range windows, as this test waits for the
            // devices dialog.
            rig.services.onDialog = [&](testing_support::RecordingServices::Dialog& dialog) {
                EXPECT_TRUE(dialog.resizable);
                // Takes the window out of the services' hands, so the test has to own it; the
                // unique_ptr below does that.
                shown = dynamic_cast<TrackComponent::PageMidiInput::DevicesAdvanced*>(dialog.window.release());
                // Kept apart from the dialog, so the test can report OK or Cancel at the moment it
                // chooses, and more than once.
                closed = std::move(dialog.done);
            };
            // Held by pointer so that the header can be destroyed in the middle of the test.
            auto header = std::make_unique<TrackComponent>(&rig.owner, &track, -1);
            rig.hold(*header);
            auto* page = pageOf<TrackComponent::PageMidiInput>(*header);
            ASSERT_NE(page, nullptr);
            // The dialog opens within this call, with no pumping needed. Unlike the choice of a
            // device it saves nothing yet, as nothing has been decided.
            page->onSelectDevice(TrackComponent::PageMidiInput::ADVANCED);
            ASSERT_NE(shown, nullptr);
            std::unique_ptr<TrackComponent::PageMidiInput::DevicesAdvanced> dialog(shown);
            EXPECT_EQ(rig.m_saves, 0);
            // Leaves the main row with its marking bit alone and ticks Pads with 6, so Pads
            // becomes the only entry and its name the page's label.
            dialog->m_rows[0].flags = 1;
            dialog->m_rows[2].flags = 6;
            ASSERT_TRUE(dialog->onOK());
            // onOK() has written the track's list; refreshing the page and saving are left to this
            // callback.
            closed(1);
            EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "Pads");
            EXPECT_EQ(rig.m_saves, 1);
            closed(0);
            EXPECT_EQ(rig.m_saves, 1) << "Cancel saves nothing";
            header.reset();
            closed(1); // the page is gone
            EXPECT_EQ(rig.m_saves, 1);
        });
}

} // namespace track_pages_test
} // namespace
