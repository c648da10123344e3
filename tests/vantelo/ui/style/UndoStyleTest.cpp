/*
 * Pins down how the undo history behaves, first as a template over a tiny struct, then over a
 * whole style with plug-ins, and finally how the question about unsaved changes is answered. A
 * snapshot leaves the index one past the newest copy; undoing from there first stores the state in
 * force, so that redo can return to it. Style copies keep plug-ins as unloaded placeholders, and a
 * restore takes over live instances that still match and makes the others anew. The tests observe
 * this through load counts, instance addresses and weak pointers. The history gets its object as a
 * raw pointer, so the object has to stay alive while it is attached.
 */
#include "vantelo/ui/style/UndoStyle.h"

#include "vantelo/audio/Absent.h"
#include "vantelo/style/Track.h"

#include "support/TempHome.h"
#include "support/arranger/StyleBuilder.h"
#include "support/ui/CountingPlugins.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace undo_style_test
{
using vantelo::AudioPlugin;
using vantelo::Style;
using vantelo::Track;
using vantelo::VInstrument;
using vantelo::ui::ScopedStyleSnapshot;
using vantelo::ui::UndoManager;
using vantelo::ui::UndoStyle;

// ---- The template history over a small document -----------------------------------------

struct Doc
{
    int value = 0;
    // Not written by these tests: the history sets it on the restored document, so the template
    // needs a member of this name in the type it manages.
    bool m_modified = false;
};

// Logs notifications as text in the order they arrive, so a test can compare a whole sequence at
// once, including the absence of calls for steps that do nothing.
struct RecordingListener : UndoManager<Doc>::Listener
{
    void onResetObject(Doc*) override { calls.push_back("reset"); }
    void onSnapshot(Doc*) override { calls.push_back("snapshot"); }
    void onPerform(Doc* doc) override
    {
        // The value is read inside the callback, which proves that the document is already
        // restored when listeners hear of it.
        calls.push_back("perform " + std::to_string(doc->value));
        // Optional hook that lets a test change the listener list in the middle of a notification.
        // Calling an empty std::function would throw, hence the check.
        if (onPerformed)
            onPerformed();
    }
    std::vector<std::string> calls;
    std::function<void()> onPerformed;
};

// A history over doc, with n snapshots of the values 0 .. n-1 (the value is set before each).
struct DocHistory
{
    explicit DocHistory(int snapshots)
    {
        history.resetObject(&doc);
        for (int i = 0; i < snapshots; ++i)
        {
            doc.value = i;
            history.snapshot();
        }
    }
    // Gives -1 where the history has no entry; the tests store no negative values, so it can't be
    // mistaken for a copy.
    int valueAt(size_t i) const { return history.entry(i) != nullptr ? history.entry(i)->value : -1; }

    // Declared before the history, so it is destroyed after it and the history's pointer stays
    // valid for the history's whole life.
    Doc doc;
    UndoManager<Doc> history;
};

// The limit is 50 copies. 51 snapshots of 0 .. 50 push out the 0, which leaves 1 .. 50 at the
// places 0 .. 49, with the index at 50.
TEST(UndoHistory, KeepsTheLastFiftyCopies)
{
    DocHistory h(51);
    EXPECT_EQ(h.history.size(), 50u);
    EXPECT_EQ(h.history.getIndex(), 50u);
    EXPECT_EQ(h.valueAt(0), 1) << "the first copy is gone";
    EXPECT_EQ(h.valueAt(49), 50);

    // Undoing to the oldest kept copy (the first undo stores 99 and drops one more): that
    // is no longer the state the style was opened in, so the style stays modified.
    h.doc.value = 99;
    // The first undo stores 99, which pushes out the 1 and leaves 2 .. 50 and 99, then lands on
    // the 50 at index 48. Another 48 undos reach index 0, and the last 11 must change nothing.
    for (int i = 0; i < 60; ++i)
        h.history.undo();
    EXPECT_EQ(h.history.getIndex(), 0u);
    EXPECT_EQ(h.doc.value, 2);
    EXPECT_TRUE(h.doc.m_modified);

    // A new edit after undos replaces the copy at the index and drops the rest, also when full.
    h.history.redo();
    // From 2 at index 0, two redos reach 4 at index 2. The snapshot of 7 then takes that place, so
    // the copies are 2, 3, 7 and the index is again one past the end.
    h.history.redo();
    EXPECT_EQ(h.doc.value, 4);
    h.doc.value = 7;
    h.history.snapshot();
    EXPECT_EQ(h.history.size(), 3u);
    EXPECT_EQ(h.history.getIndex(), 3u);
    EXPECT_EQ(h.valueAt(2), 7);
    EXPECT_FALSE(h.history.canRedo());
    h.history.redo();
    EXPECT_EQ(h.history.getIndex(), 3u);
}

// Walks one history back and forth and checks index, size, value and modified flag after each
// step. The size grows from 3 to 4 on the first undo only, because later undos start from a state
// that already has a copy.
TEST(UndoHistory, UndoStoresTheStateInForceAndRedoReturnsToIt)
{
    DocHistory h(3);
    h.doc.value = 42; // the edit after the last snapshot
    RecordingListener listener;
    h.history.addListener(&listener);

    // One move and the state expected after it; undo false means redo.
    struct Step
    {
        bool undo;
        size_t index, size;
        int value;
        bool modified;
    };
    Step const steps[] = {
        { true, 2, 4, 2, true }, // stores 42 as a fourth copy, restores the third
        { false, 3, 4, 42, true }, // back to the state in force
        { false, 3, 4, 42, true }, // nothing after the last copy
        { true, 2, 4, 2, true },   { true, 1, 4, 1, true },
        { true, 0, 4, 0, false }, // the state the history started from
        { true, 0, 4, 0, false }, // nothing before the first
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        auto const& s = steps[i];
        s.undo ? h.history.undo() : h.history.redo();
        EXPECT_EQ(h.history.getIndex(), s.index) << "step " << i;
        EXPECT_EQ(h.history.size(), s.size) << "step " << i;
        EXPECT_EQ(h.doc.value, s.value) << "step " << i;
        EXPECT_EQ(h.doc.m_modified, s.modified) << "step " << i;
    }
    // Seven steps give only five performs: the redo past the last copy and the undo before the
    // first notify nobody. The single snapshot comes from the first undo, ahead of its perform.
    std::vector<std::string> const expected { "snapshot",  "perform 2", "perform 42",
                                              "perform 2", "perform 1", "perform 0" };
    EXPECT_EQ(listener.calls, expected);
}

TEST(UndoHistory, AllowanceRefusesAndCounts)
{
    DocHistory h(1);
    // The allowance is the number of snapshots still permitted. At 0 each attempt returns null,
    // leaves the copies alone and adds one to the refused count.
    h.history.m_allowance = 0;
    EXPECT_EQ(h.history.snapshot(), nullptr);
    EXPECT_EQ(h.history.snapshot(), nullptr);
    EXPECT_EQ(h.history.m_refused, 2);
    EXPECT_EQ(h.history.size(), 1u);

    // An undo at the end whose snapshot is refused steps back to the last copy.
    h.doc.value = 5;
    // The 5 can't be stored, so it is lost: the undo goes straight to the only copy, with value 0,
    // and there is nothing to redo to it.
    h.history.undo();
    EXPECT_EQ(h.history.getIndex(), 0u);
    EXPECT_EQ(h.doc.value, 0);

    h.history.m_allowance = 2;
    h.history.m_refused = 0;
    EXPECT_NE(h.history.snapshot(), nullptr);
    EXPECT_NE(h.history.snapshot(), nullptr);
    EXPECT_EQ(h.history.snapshot(), nullptr) << "two allowed, the third refused";
    EXPECT_EQ(h.history.m_refused, 1);

    // No object: null, nothing counted.
    UndoManager<Doc> none;
    // An unattached history also returns null, so the refused count is what tells this case from a
    // refusal.
    EXPECT_EQ(none.snapshot(), nullptr);
    EXPECT_EQ(none.m_refused, 0);
}

TEST(UndoHistory, ListenerRemovedDuringNotificationIsSkippedAndDropped)
{
    DocHistory h(2);
    RecordingListener first, second;
    h.history.addListener(&first);
    h.history.addListener(&second);
    h.history.addListener(&first); // once only
    // Runs inside the first listener's onPerform, while the history is still going through its
    // listeners. The second one is already registered for this round but must not be called.
    first.onPerformed = [&] { h.history.removeListener(&second); };
    h.history.undo(); // snapshot, then perform
    EXPECT_EQ(first.calls, (std::vector<std::string> { "snapshot", "perform 1" }));
    EXPECT_EQ(second.calls, (std::vector<std::string> { "snapshot" })) << "removed before its turn";

    // Detaching notifies the remaining listener and empties the history. The second listener's
    // count staying at 1 shows that its removal outlasts the notification.
    h.history.resetObject(nullptr);
    EXPECT_EQ(first.calls.back(), "reset");
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(h.history.size(), 0u);
    EXPECT_EQ(h.history.getIndex(), 0u);
}

// ---- The style history ------------------------------------------------------------------

class UndoStyleTest : public ::testing::Test
{
protected:
    // Builds a style with two tracks and makes four plug-in descriptions known, but attaches no
    // history, so that a test can place its plug-ins before calling open().
    UndoStyleTest()
    {
        m_builder.section("Main A", 100, 1);
        m_bass = &m_builder.track("Bass");
        m_chords = &m_builder.track("Chords");
        m_builder.note(*m_bass, 0, 384, 40);
        m_style = m_builder.build();
        m_a = m_plugins.know("Piano A", 11, 110);
        m_b = m_plugins.know("Organ B", 12, 120);
        m_fx = m_plugins.know("Echo", 13, 130);
        m_fx2 = m_plugins.know("Chorus", 14, 140);
    }

    // The history holds a raw pointer to the style, so it is detached here, before the members are
    // destroyed.
    ~UndoStyleTest() override { m_undo.resetObject(nullptr); }

    void open() { m_undo.resetObject(m_style.get()); }

    // Looks the track up afresh on each call. Tests use this after an undo rather than m_bass or
    // m_chords, since a restore may put other Track objects into the style.
    Track* track(size_t i) const { return m_style->m_tracks[i]; }

    testing_support::TempHome m_home;
    testing_support::CountingPlugins m_plugins;
    testing_support::StyleBuilder m_builder;
    std::shared_ptr<Style> m_style;
    Track* m_bass = nullptr;
    Track* m_chords = nullptr;
    juce::PluginDescription m_a, m_b, m_fx, m_fx2;
    UndoStyle m_undo;
};

// Track::clone (and so Style::operator=) in its three plug-in modes.
TEST_F(UndoStyleTest, CloneModes)
{
    auto instrument = m_plugins.make<VInstrument>(m_a, "sound");
    auto effect = m_plugins.make<AudioPlugin>(m_fx, "fx");
    effect->setBypassed(true);
    m_bass->setInstrument(instrument, false);
    m_bass->pushEffect(0, effect);
    // What a copy should look like in one mode: whether it shares the original instances, whether
    // its instrument is loaded, and how many plug-ins were loaded to make it. Mode 1 loads 2, the
    // instrument and the effect.
    struct Case
    {
        int mode;
        bool shared, loaded;
        int loads;
    };
    // Sharing (mode 0) hands the instances to the copy's track: it goes last.
    for (auto const& c : { Case { 1, false, true, 2 }, Case { 2, false, false, 0 }, Case { 0, true, true, 0 } })
    {
        SCOPED_TRACE(c.mode);
        int const loads = m_plugins.loads();
        // The mode is a static setting that affects every clone, so it is put back to 0 right
        // after the assignment.
        Track::m_clonePluins = c.mode;
        Style copy;
        // Assigned in a separate statement on purpose: written as an initialiser, this would call
        // the copy constructor instead of operator=.
        copy = *m_style;
        Track::m_clonePluins = 0;
        auto const& i = copy.m_tracks[0]->getInstrument();
        auto const& e = copy.m_tracks[0]->getChain(0)[0];
        EXPECT_EQ(i == instrument, c.shared);
        EXPECT_EQ(e == effect, c.shared);
        EXPECT_EQ(testing_support::CountingPlugins::processor(i.get()) != nullptr, c.loaded);
        EXPECT_EQ(testing_support::CountingPlugins::stateOf(*i), "sound");
        EXPECT_EQ(testing_support::CountingPlugins::stateOf(*e), "fx");
        EXPECT_TRUE(e->isBypassed());
        EXPECT_EQ(m_plugins.loads(), loads + c.loads);
        if (!c.shared)
        {
            EXPECT_EQ(instrument->getSource(), m_bass) << "the original keeps its track";
        }
    }
}

TEST_F(UndoStyleTest, SnapshotsHoldPlaceholdersAndScopesGiveOneEntry)
{
    auto live = m_plugins.make<VInstrument>(m_a, "state A");
    live->setBypassed(true);
    m_bass->setInstrument(live, false);
    m_bass->pushEffect(1, m_plugins.make<AudioPlugin>(m_fx, "fx"));
    open();
    // The scopes below are not told which history to use, yet they act on this one, so it has to
    // be the current instance after open().
    EXPECT_EQ(UndoStyle::instance(), &m_undo);
    int const loads = m_plugins.loads();

    {
        ScopedStyleSnapshot outer;
        {
            ScopedStyleSnapshot inner;
            ScopedStyleSnapshot third;
            EXPECT_EQ(m_undo.snapshot(), nullptr) << "refused inside a scope";
        }
        // Closing the inner scopes doesn't lift the block; only the outermost one does. The one
        // refusal is the explicit snapshot above, so nested scopes add nothing to the count.
        EXPECT_EQ(m_undo.m_allowance, 0);
        EXPECT_EQ(m_undo.m_refused, 1);
    }
    // An allowance of -1 means no limit, which is the normal state outside a scope.
    EXPECT_EQ(m_undo.m_allowance, -1);
    EXPECT_EQ(m_undo.m_refused, 0);
    ASSERT_EQ(m_undo.size(), 1u);
    // Taking the copy needs a clone mode other than sharing. Had it not been put back, later
    // clones of tracks would yield placeholders too.
    EXPECT_EQ(Track::m_clonePluins, 0);
    EXPECT_TRUE(m_style->m_modified);

    // The copy keeps the plug-ins' descriptions, states and bypass flags, and loads nothing.
    auto const* copy = m_undo.entry(0);
    auto const& instrument = copy->m_tracks[0]->getInstrument();
    ASSERT_NE(instrument, nullptr);
    EXPECT_TRUE(vantelo::isAbsent(instrument.get()));
    EXPECT_EQ(instrument->getName(), "Piano A");
    EXPECT_EQ(testing_support::CountingPlugins::stateOf(*instrument), "state A");
    EXPECT_TRUE(instrument->isBypassed());
    ASSERT_EQ(copy->m_tracks[0]->getChain(1).size(), 1u);
    EXPECT_TRUE(vantelo::isAbsent(copy->m_tracks[0]->getChain(1)[0].get()));
    EXPECT_EQ(m_plugins.loads(), loads);
    EXPECT_EQ(m_bass->getInstrument(), live) << "the edited style keeps its instance";
    EXPECT_EQ(live->getSource(), m_bass);

    // After the outermost scope the next snapshot is taken normally.
    EXPECT_NE(m_undo.snapshot(), nullptr);
    EXPECT_EQ(m_undo.size(), 2u);
}

TEST_F(UndoStyleTest, ANotesOnlyEditReusesEveryInstance)
{
    auto instrument = m_plugins.make<VInstrument>(m_a, "before");
    auto pre = m_plugins.make<AudioPlugin>(m_fx);
    auto post = m_plugins.make<AudioPlugin>(m_fx2);
    m_bass->setInstrument(instrument, false);
    m_bass->setProgram(m_home.folder().getChildFile("Bass.prg"));
    m_bass->pushEffect(0, pre);
    m_bass->pushEffect(1, post);
    open();
    m_undo.snapshot();

    // Edits after the snapshot: notes, a parameter state, a bypass flag.
    m_builder.note(*m_bass, 384, 384, 43);
    // Five bytes, without the terminating zero. The stored copy still says "before", so the state
    // read after the undo shows which of the two won.
    instrument->setStateInformation("after", 5);
    post->setBypassed(true);
    int const loads = m_plugins.loads();
    // The index is past the only copy, so this first stores the edited style as a second one. That
    // copy is where the redo below finds the bypass flag switched on.
    m_undo.undo();

    EXPECT_EQ(m_plugins.loads(), loads) << "nothing created";
    EXPECT_EQ(track(0)->getInstrument(), instrument);
    EXPECT_EQ(track(0)->getChain(0)[0], pre);
    EXPECT_EQ(track(0)->getChain(1)[0], post);
    EXPECT_EQ(testing_support::CountingPlugins::stateOf(*instrument), "after")
        << "a re-used instance keeps its parameters";
    EXPECT_FALSE(post->isBypassed()) << "the bypass flag follows the entry";
    EXPECT_EQ(track(0)->getProgram(), m_home.folder().getChildFile("Bass.prg").getFullPathName());
    // The instrument has to point at the track now in the style, not at the one it was taken from.
    EXPECT_EQ(instrument->getSource(), track(0));
    EXPECT_FALSE(m_style->m_modified);

    // Redo returns to the edit, still with the same instances.
    m_undo.redo();
    EXPECT_EQ(track(0)->getInstrument(), instrument);
    EXPECT_TRUE(post->isBypassed());
    EXPECT_EQ(m_plugins.loads(), loads);
}

TEST_F(UndoStyleTest, AChangedInstrumentComesBackWithItsStoredState)
{
    auto a = m_plugins.make<VInstrument>(m_a, "state A");
    auto chords = m_plugins.make<VInstrument>(m_b, "chords");
    m_bass->setInstrument(a, false);
    m_chords->setInstrument(chords, false);
    open();
    m_undo.snapshot();
    // Uses the same plug-in as the chords track, so the undo would go wrong if it matched
    // instances across tracks by plug-in alone.
    m_style->m_tracks[0]->setInstrument(m_plugins.make<VInstrument>(m_b), false);
    std::weak_ptr<VInstrument> b = track(0)->getInstrument();
    // Drops the test's own reference, and the weak pointer above adds none to B. Otherwise the
    // test itself would keep the instances alive and the final expiry check could not succeed.
    a.reset();
    int const loads = m_plugins.loads();

    m_undo.undo();
    auto const& restored = track(0)->getInstrument();
    ASSERT_NE(testing_support::CountingPlugins::processor(restored.get()), nullptr);
    EXPECT_EQ(restored->getName(), "Piano A");
    EXPECT_EQ(testing_support::CountingPlugins::stateOf(*restored), "state A");
    EXPECT_EQ(m_plugins.loads(), loads + 1) << "only the changed instrument is made";
    EXPECT_EQ(track(1)->getInstrument(), chords);
    // B was stored by the undo (the state in force); the history holds placeholders only,
    // so the live B is released when the restore ends.
    EXPECT_TRUE(b.expired());
}

// A chain is re-used as a whole or not at all. Here the stored pre chain has two effects and the
// live one has one, so both are loaded again although pre0 is still present, which gives the 2
// extra loads.
TEST_F(UndoStyleTest, ChainsAreMatchedByPlace)
{
    auto pre0 = m_plugins.make<AudioPlugin>(m_fx, "pre0");
    auto pre1 = m_plugins.make<AudioPlugin>(m_fx2, "pre1");
    auto post = m_plugins.make<AudioPlugin>(m_fx);
    m_bass->pushEffect(0, pre0);
    m_bass->pushEffect(0, pre1);
    m_bass->pushEffect(1, post);
    open();
    m_undo.snapshot();
    // The pre chain loses an effect: every effect of that chain is made anew; the post
    // chain keeps its instance.
    m_style->m_tracks[0]->removeEffects(0);
    m_style->m_tracks[0]->pushEffect(0, pre0);
    // A track added after the snapshot disappears on undo.
    auto* added = new Track();
    auto addedInstrument = m_plugins.make<VInstrument>(m_b);
    added->setInstrument(addedInstrument, false);
    m_style->addTrack(added, true);
    std::weak_ptr<VInstrument> addedWeak = addedInstrument;
    // Leaves the added track as the only holder, so the weak pointer expires once the undo removes
    // that track.
    addedInstrument.reset();
    int const loads = m_plugins.loads();

    m_undo.undo();
    ASSERT_EQ(m_style->m_tracks.size(), 2u);
    auto const& chain = track(0)->getChain(0);
    ASSERT_EQ(chain.size(), 2u);
    // The test still holds pre0, so a new effect can't happen to sit at the same address and the
    // comparison is reliable.
    EXPECT_NE(chain[0], pre0);
    EXPECT_EQ(testing_support::CountingPlugins::stateOf(*chain[0]), "pre0");
    EXPECT_EQ(testing_support::CountingPlugins::stateOf(*chain[1]), "pre1");
    EXPECT_EQ(chain[1]->getName(), "Chorus");
    EXPECT_EQ(track(0)->getChain(1)[0], post);
    EXPECT_EQ(m_plugins.loads(), loads + 2);
    EXPECT_TRUE(addedWeak.expired()) << "the added track's instrument is released";
}

// Decides when a live plug-in counts as the stored one: format and name must be equal, with upper
// and lower case distinct, and a matching unique id is enough even if the other id differs. With
// both ids 0 nothing identifies the plug-in, so it is not re-used.
TEST_F(UndoStyleTest, IdentityTestForReuse)
{
    struct Identity
    {
        juce::String format, name;
        int uid, uniqueId;
    };
    struct Case
    {
        char const* what;
        Identity stored, live;
        bool reused;
    };
    Case const cases[] = {
        { "same plug-in", { "COUNT", "Piano A", 21, 210 }, { "COUNT", "Piano A", 21, 210 }, true },
        { "the unique id alone", { "COUNT", "Piano A", 21, 210 }, { "COUNT", "Piano A", 0, 210 }, true },
        { "both ids 0", { "COUNT", "Piano A", 0, 0 }, { "COUNT", "Piano A", 0, 0 }, false },
        { "another name", { "COUNT", "Piano A", 21, 210 }, { "COUNT", "Piano a", 21, 210 }, false },
        { "another format", { "COUNT", "Piano A", 21, 210 }, { "OTHER", "Piano A", 21, 210 }, false },
    };
    // Placeholders take format, ids and name directly, so any combination can be tried without a
    // plug-in that really exists.
    auto const make = [](Identity const& i) {
        return std::make_shared<vantelo::Absent<VInstrument>>(i.format, PluginId(i.uid, i.uniqueId), i.name);
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        track(0)->setInstrument(make(c.stored), false);
        open();
        m_undo.snapshot();
        auto const live = make(c.live);
        track(0)->setInstrument(live, false);
        m_undo.undo();
        // Instances are compared first because names alone can't decide the case with both ids 0,
        // where the stored and live names are equal.
        EXPECT_EQ(track(0)->getInstrument() == live, c.reused);
        EXPECT_EQ(track(0)->getInstrument()->getName(), c.reused ? c.live.name : c.stored.name);
    }
}

// Both tracks have the same identity and the same plug-ins, so a lookup by identity could hand one
// live instance to both. Each track must end up with its own, with its own state and pointing back
// at it.
TEST_F(UndoStyleTest, OneUuidOnTwoTracksNeverSharesAnInstance)
{
    m_chords->setIdentity(m_bass->getIdentity());
    m_bass->setInstrument(m_plugins.make<VInstrument>(m_a, "bass"), false);
    m_chords->setInstrument(m_plugins.make<VInstrument>(m_a, "chords"), false);
    m_bass->pushEffect(0, m_plugins.make<AudioPlugin>(m_fx));
    m_chords->pushEffect(0, m_plugins.make<AudioPlugin>(m_fx));
    open();
    m_undo.snapshot();
    m_undo.undo();
    EXPECT_NE(track(0)->getInstrument(), track(1)->getInstrument());
    EXPECT_NE(track(0)->getChain(0)[0], track(1)->getChain(0)[0]);
    EXPECT_EQ(track(0)->getInstrument()->getSource(), track(0));
    EXPECT_EQ(track(1)->getInstrument()->getSource(), track(1));
    EXPECT_EQ(testing_support::CountingPlugins::stateOf(*track(1)->getInstrument()), "chords");
}

TEST_F(UndoStyleTest, PromptForSave)
{
    m_style->m_file = m_home.folder().getChildFile("Edited.sty");
    open();
    struct Case
    {
        char const* what;
        bool modified;
        // A real answer must not be negative, because the check on the number of boxes takes any
        // negative value to mean that none is shown.
        int answer; // -1: no box expected
        bool saveWorks;
        bool saved, ran; // the save was asked for; then ran; (blocking form: the result)
    };
    Case const cases[] = {
        { "not modified", false, -1, true, false, true },
        { "yes", true, UndoStyle::ANSWER_YES, true, true, true },
        { "no", true, UndoStyle::ANSWER_NO, true, false, true },
        { "dismissed", true, UndoStyle::ANSWER_DISMISSED, true, false, false },
        { "yes, the save fails", true, UndoStyle::ANSWER_YES, false, true, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both forms must decide alike. For the callback form ran counts the calls of the
        // continuation, so a second call would show up; for the blocking form it is the result as
        // 0 or 1.
        for (bool const blocking : { false, true })
        {
            int asked = 0, saves = 0, ran = 0;
            m_style->m_modified = c.modified;
            // The stubs capture this round's counters by reference, so they are installed again in
            // each round.
            m_undo.m_save = [&](Style& style) {
                EXPECT_EQ(&style, m_style.get());
                ++saves;
                return c.saveWorks;
            };
            m_undo.m_ask = [&](juce::String const& title, juce::String const& text,
                               kormi::ui::MsgBox::Options const& options, std::function<void(int)> done) {
                ++asked;
                EXPECT_EQ(title, "Save changes?");
                EXPECT_EQ(text, "The current style has unsaved changes.\nDo you wish to save?");
                EXPECT_EQ(options.flags,
                          kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::MEDIUM);
                // Answers at once, before promptForSave returns, so the counters are final when
                // they are checked below.
                done(c.answer);
            };
            m_undo.m_askModal = [&](juce::String const&, juce::String const&, kormi::ui::MsgBox::Options const&) {
                ++asked;
                return c.answer;
            };
            if (blocking)
                ran = m_undo.promptForSave() ? 1 : 0;
            else
                m_undo.promptForSave([&] { ++ran; });
            EXPECT_EQ(asked, c.answer < 0 ? 0 : 1) << (blocking ? "blocking" : "async");
            EXPECT_EQ(saves, c.saved ? 1 : 0) << (blocking ? "blocking" : "async");
            EXPECT_EQ(ran, c.ran ? 1 : 0) << (blocking ? "blocking" : "async");
        }
    }
}

// The default save writes the style to its own file; without one it fails and the
// question reports that.
TEST(UndoStyleSave, DefaultSaveWritesTheOwnFile)
{
    testing_support::TempHome home;
    testing_support::OneMainStyle one;
    auto style = one.builder.build();
    UndoStyle undo;
    undo.resetObject(style.get());
    // m_save is left alone so that the built-in save runs. Only the blocking question is replaced,
    // as that is the only form used here.
    undo.m_askModal = [](juce::String const&, juce::String const&, kormi::ui::MsgBox::Options const&) {
        return UndoStyle::ANSWER_YES;
    };
    style->m_modified = true;
    EXPECT_FALSE(undo.promptForSave()) << "no file to save to";
    // A failed save must leave the flag set; otherwise the second prompt would find nothing to
    // save and the file would not be written.
    EXPECT_TRUE(style->m_modified);

    style->m_file = home.folder().getChildFile("Saved.sty");
    EXPECT_TRUE(undo.promptForSave());
    EXPECT_TRUE(style->m_file.existsAsFile());
    EXPECT_FALSE(style->m_modified);
    undo.resetObject(nullptr);
}
} // namespace undo_style_test
} // namespace
