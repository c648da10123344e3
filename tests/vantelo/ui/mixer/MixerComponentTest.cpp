/*
 * Checks the mixer view and its strips against real sources, from the fader's arithmetic through
 * layout, selection and control changes to the drawn picture. Most tests build a rig of two
 * masters with their tracks, let the view make the strips, and then send mouse events or set
 * values on a strip's controls. A user's change runs from the control through the operator's pre
 * call, the multi-set and the post call; a spy records these in one list so that their order can
 * be checked. In the other direction a source's change is posted to the message thread, so tests
 * pump messages before they look at a control. Snapshots compare pixels with the places that the
 * layout and the fader's scale give.
 */
#include "vantelo/ui/mixer/MixerComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/audio/TestInstrument.h"
#include "support/XServer.h"
#include "support/ui/TrackPopUp.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace mixer_view_test
{
using vantelo::AudioSource;
using vantelo::ui::MixerComponent;
using Gain = MixerComponent::Gain;
using Property = AudioSource::Property;
using testing_support::mouseAt;

/** Records the operator's calls and the multi-set's, in one order. */
struct Spy : MixerComponent::Operator, AudioSource::MultiSet
{
    // Both interfaces write to the same list. With a list for each, the order between an
    // operator's call and a multi-set's could not be checked.
    void preChange(AudioSource* s, void const* p) override { calls.push_back({ "pre", s, p }); }
    void postChange(AudioSource* s, void const* p) override { calls.push_back({ "post", s, p }); }
    /** Applies fn to every source of the set (the strip's own one first is not assumed). */
    void process(AudioSource* s, std::function<void(AudioSource*)> fn) override
    {
        // The call is noted before fn runs, and without a property, since the multi-set is not
        // told which one changes.
        calls.push_back({ "set", s, nullptr });
        // The source s gets no special treatment: it changes only if the test has put it into the
        // set. With an empty set nothing changes at all.
        for (auto* each : set)
            fn(each);
    }
    struct Call
    {
        std::string what;
        AudioSource* source;
        void const* property;
    };
    std::vector<Call> calls;
    std::vector<AudioSource*> set;
};

/** A chooser that counts its menu requests. */
struct CountingChooser : MixerComponent::AltController
{
    // Has no source, so a test can hand it to a strip purely to see where it is placed and when
    // its menu is asked for.
    CountingChooser() : AltController(nullptr) {}
    juce::String getText(juce::Colour&) override { return {}; }
    void textClicked(juce::ModifierKeys const&) override {}
    void menuClicked() override {}
    void sourcePropertyChanged(AudioSource*, void*) override {}
    void showMenu() override { ++menus; }
    int menus = 0;
};

/*  A master "Style" with three tracks (the middle one nested under the first in name
    only), a master "Melody" with two parts, both in one mixer view 600 x 400.
*/
struct MixerRig
{
    // Sets up the sources and leaves the view empty, so that a test can add the masters itself
    // with its own filters instead of calling build.
    MixerRig()
    {
        style.setName("Style");
        for (auto* t : { &bass, &drums, &piano })
            t->setAudioParent(&style, -1);
        bass.setName("Bass");
        drums.setName("Drums");
        piano.setName("Piano");
        melody.setName("Melody");
        for (auto* p : { &right, &left })
            p->setAudioParent(&melody, -1);
        right.setName("Right");
        left.setName("Left");
        // A leaf without an instrument renders nothing and its meter shows nothing.
        for (auto* t : { &bass, &drums, &piano })
            t->setInstrument(testing_support::makeTestInstrument().instrument, false);
    }

    // Adds both masters with the same operator, which may be null, and returns the group of
    // "Style". The group of "Melody" is not returned and so keeps its defaults, which the
    // selection test uses as its unselectable group.
    MixerComponent::Group* build(MixerComponent::Operator* op = nullptr)
    {
        auto* group = dynamic_cast<MixerComponent::Group*>(view.addMasterSource(&style, op, {}));
        view.addMasterSource(&melody, op, {});
        view.setSize(600, 400);
        return group;
    }

    // Needs build, or another call that has made a strip for s, because the result of stripOf is
    // dereferenced without a check.
    MixerComponent::Source& strip(AudioSource& s) { return *view.stripOf(&s); }

    testing_support::TempHome home;
    // Declared before the view, so that the strips are destroyed while their sources still exist.
    AudioSource style, bass, drums, piano, melody, right, left;
    MixerComponent view;
};

//==============================================================================
// The fader law

TEST(MixerGainLaw, ProportionsAndLevelsMapBothWays)
{
    struct Case
    {
        double db, proportion;
    };
    // The scale has two slopes. Between 12 and -18 dB a step of 6 dB takes 0.132734 of the length;
    // below -18 dB the same length covers 12 dB. So -6 dB sits at 0.734532 - 0.132734 = 0.601797,
    // within rounding, and -30 dB at 0.336329 - 0.132734 = 0.203595.
    for (auto const& c : std::vector<Case> { { 12, 1.0 },
                                             { 6, 0.867266 },
                                             { 0, 0.734532 },
                                             { -6, 0.601797 },
                                             { -18, 0.336329 },
                                             { -30, 0.203595 },
                                             { -42, 0.070861 } })
    {
        SCOPED_TRACE(c.db);
        Gain fader(nullptr, nullptr, juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        // The slider's value is a linear gain, not decibels: 6 dB becomes 10^0.3 = 1.995262.
        auto const gain = std::pow(10.0, c.db / 20.0);
        EXPECT_NEAR(fader.valueToProportionOfLength(gain), c.proportion, 1e-5);
        // The tolerance grows with gains above 1 to stay relative there: at 12 dB it is about
        // 4e-5.
        EXPECT_NEAR(fader.proportionOfLengthToValue(c.proportion), gain, 1e-5 * std::max(1.0, gain));
    }
    Gain fader(nullptr, nullptr, juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    // The bottom of the fader is silence and not the lowest level of the scale, so the gain must
    // be exactly 0 and its text "-inf".
    EXPECT_EQ(fader.proportionOfLengthToValue(0.0), 0.0);
    EXPECT_EQ(fader.getTextFromValue(fader.proportionOfLengthToValue(0.0)), "-inf");
    EXPECT_EQ(fader.valueToProportionOfLength(0.0), 0.0);
    EXPECT_EQ(fader.valueToProportionOfLength(-0.5), 0.0) << "a negative gain sits at the bottom";
    EXPECT_NEAR(fader.proportionOfLengthToValue(1.0), 3.981072, 1e-5);
}

TEST(MixerGainLaw, TextsOfLevels)
{
    Gain fader(nullptr, nullptr, juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    EXPECT_EQ(fader.getTextFromValue(1.0), "0.00 db");
    EXPECT_EQ(fader.getTextFromValue(0.5), "-6.02 db");
    // A negative gain has no logarithm and gets the floor's text. 1e-9 would be -180 dB and ends
    // at the same floor; an exact 0 is shown as "-inf" instead.
    EXPECT_EQ(fader.getTextFromValue(-1.0), "-144.50 db");
    EXPECT_EQ(fader.getTextFromValue(1e-9), "-144.50 db") << "floored";
    struct Case
    {
        char const* text;
        double gain;
    };
    // Reading a text turns the floor into true silence, so "-144.5" gives 0 while "-144.4" below
    // still gives a gain above 0. A text without a number counts as 0 dB, a gain of 1, and leading
    // blanks are skipped.
    for (auto const& c : std::vector<Case> {
             { "-inf", 0.0 }, { "-144.5", 0.0 }, { "6 db", 1.995262 }, { "abc", 1.0 }, { "  -6.0206 db", 0.5 } })
    {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(fader.getValueFromText(c.text), c.gain, 1e-5);
    }
    EXPECT_GT(fader.getValueFromText("-144.4"), 0.0);
    // 30 dB would be a gain of about 31.6. Once set on the slider it reads 3.981072, the gain of
    // 12 dB.
    fader.setValue(fader.getValueFromText("30 db"), juce::dontSendNotification);
    EXPECT_NEAR(fader.getValue(), 3.981072, 1e-4) << "typed levels above +12 dB stop at the top";
}

// A drag moves the fader by the shared drag speed of its distance, with the fine
// settings while Ctrl is held.
TEST(MixerGainLaw, DragsStepByTheSharedSpeed)
{
    MixerRig rig;
    rig.build();
    auto& fader = rig.strip(rig.bass).m_gain;
    ASSERT_TRUE(fader.isVisible());
    // The thumb's centre cannot reach the ends of the control, so a radius is taken off at the top
    // and at the bottom.
    auto const region = fader.getHeight() - 2 * Gain::LookAndFeel::THUMB_RADIUS;
    auto const maxSpeed = std::max(200.0, (double) region);
    for (auto const ctrl : { false, true })
    {
        SCOPED_TRACE(ctrl ? "with Ctrl" : "without");
        // Both rounds start from the same gain. It is set on the source, so update has to carry it
        // to the fader before the drag begins.
        rig.bass.setGain(0.5f, false);
        fader.update();
        juce::ModifierKeys const mods(juce::ModifierKeys::leftButtonModifier
                                      | (ctrl ? juce::ModifierKeys::ctrlModifier : 0));
        // The speed function used below takes no modifiers as an argument, so Ctrl is also set in
        // JUCE's global state, and not only in the mouse events.
        juce::ModifierKeys::currentModifiers = mods;
        // The slider carries its unsnapped value from one drag event to the next.
        auto const next = [&](double from, double distance) {
            // The speed function gives a step in proportion of the length. The gain is therefore
            // turned into a proportion, moved, and turned back, which makes the same drag change
            // the gain by different amounts along the scale.
            auto const step = vantelo::ui::gglobal::sliderVelocityModeSpeedCallback(distance, maxSpeed);
            return fader.proportionOfLengthToValue(fader.valueToProportionOfLength(from) + step);
        };
        // The source receives values rounded to a multiple of the interval, while the next step
        // starts from the unrounded one. Chaining the rounded values instead would let the error
        // grow with the number of events.
        auto const snap = [](double v) { return std::round(v / Gain::INTERVAL) * Gain::INTERVAL; };
        juce::Point<float> const from(22.0f, 100.0f);
        fader.mouseDown(mouseAt(fader, from, mods, from));
        auto const start = fader.getValue();
        fader.mouseDrag(mouseAt(fader, from.translated(0, -10), mods, from, true));
        auto const once = next(start, 10.0);
        EXPECT_NEAR(rig.bass.getGain(), snap(once), 1e-6);
        fader.mouseDrag(mouseAt(fader, from.translated(0, -40), mods, from, true));
        // The second event lies 40 pixels above the start, but 10 of these were used by the first
        // one, so its own distance is 30.
        EXPECT_NEAR(rig.bass.getGain(), snap(next(once, 30.0)), 1e-6);
        EXPECT_GT(rig.bass.getGain(), snap(once));
        fader.mouseUp(mouseAt(fader, from.translated(0, -40), juce::ModifierKeys(), from, true));
        // The modifiers are global to the process. Left set, Ctrl would reach the next tests.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
}

//==============================================================================
// Layout

TEST(MixerStripLayout, KnobBandFaderAndMeter)
{
    struct Case
    {
        int h, band;
    };
    // The rows fit a fifth of the height below the 26 pixel name, kept between 64 and 100: at 400
    // it is 374 / 5 = 74, at 526 exactly 100. At 154 the smallest band leaves 128 - 64 = 64 pixels
    // below it; at 153 only 63 would be left, and the band is dropped.
    for (auto const& c : std::vector<Case> { { 153, 0 }, { 154, 64 }, { 400, 74 }, { 526, 100 }, { 900, 100 } })
        EXPECT_EQ(MixerComponent::Source::knobBand(c.h), c.band) << c.h;

    AudioSource source;
    MixerComponent::Source strip(&source, nullptr);
    for (auto const h : { 153, 154, 300, 526 })
    {
        SCOPED_TRACE(h);
        strip.setSize(80, h);
        auto const k = MixerComponent::Source::knobBand(h);
        // At height 154 the band is 64, so y is 90 and r is 64. The fader then stands at (34, 90)
        // with 44 x 64, and the meter at (0, 109) with 32 x 26, which is 19 pixels short of the
        // fader at either end.
        auto const y = 26 + k;
        auto const r = h - y;
        EXPECT_EQ(strip.m_header.getBounds(), juce::Rectangle<int>(0, 0, 80, 26));
        EXPECT_EQ(strip.m_mute.isVisible(), k > 0);
        EXPECT_EQ(strip.m_pan.isVisible(), k > 0);
        ASSERT_TRUE(strip.m_gain.isVisible());
        EXPECT_EQ(strip.m_gain.getBounds(), juce::Rectangle<int>(80 - 46, y, 44, r));
        EXPECT_EQ(strip.m_leds.getBounds(), juce::Rectangle<int>(0, y + 19, 80 - 48, r - 38));
    }
    // Under 64 pixels below the name the fader goes as well, and the meter takes the full width.
    strip.setSize(80, 26 + 63); // no band, 63 below the name
    EXPECT_FALSE(strip.m_gain.isVisible());
    EXPECT_EQ(strip.m_leds.getBounds(), juce::Rectangle<int>(0, 26, 80, 63));

    auto chooser = std::make_unique<CountingChooser>();
    // The strip takes over the ownership in the move, so this plain pointer is valid as long as
    // the strip keeps the chooser.
    auto* pChooser = chooser.get();
    strip.setAltController(std::move(chooser), true);
    strip.setSize(80, 300);
    EXPECT_EQ(pChooser->getBounds(), juce::Rectangle<int>(0, 26, 80, MixerComponent::Source::knobBand(300)));
    EXPECT_FALSE(strip.m_mute.isVisible());
    EXPECT_FALSE(strip.m_pan.isVisible());
    pChooser->setVisible(false);
    // Hiding a child does not change the strip's size, so nothing would lay it out again; the test
    // calls resized itself.
    strip.resized();
    EXPECT_TRUE(strip.m_mute.isVisible()) << "a hidden chooser leaves the band to the small controls";
}

TEST(MixerStripLayout, ViewWidthAndScrolling)
{
    testing_support::TempHome home;
    AudioSource master;
    std::vector<std::unique_ptr<AudioSource>> children;
    for (int i = 0; i < 5; ++i)
    {
        children.push_back(std::make_unique<AudioSource>());
        children.back()->setAudioParent(&master, -1);
    }
    MixerComponent view;
    ASSERT_NE(view.addMasterSource(&master, nullptr, {}), nullptr);
    // Five children and the master's own strip.
    ASSERT_EQ(view.stripCount(), 6);
    view.setSize(1000, 400);
    // The strips get 90 pixels apiece at most here: 6 x 90 = 540, centred in 1000, which leaves
    // 230 on the left.
    EXPECT_EQ(view.scrollView()->getBounds(), juce::Rectangle<int>(230, 0, 540, 400));
    auto* container = view.scrollView()->getChild();
    EXPECT_EQ(container->getWidth(), 540) << "fits: no horizontal scrolling";
    auto const& strips = view.groups().front()->m_strips;
    EXPECT_EQ(strips.front()->getWidth(), strips.back()->getWidth());

    view.setSize(300, 400); // 50 a strip
    EXPECT_EQ(view.scrollView()->getBounds(), juce::Rectangle<int>(0, 0, 300, 400));
    // The view stays 300 wide while its content becomes 372, so the difference is reached by
    // scrolling.
    EXPECT_EQ(container->getWidth(), 6 * 62) << "under 62 pixels a strip the strips scroll";
}

TEST(MixerStripLayout, GroupsAndMasters)
{
    MixerRig rig;
    // The filter refuses all the children, so no group is made and the result is null. The master
    // still gets its strip among the masters, which is why the count further down starts from one.
    EXPECT_EQ(rig.view.addMasterSource(&rig.style, nullptr, [](AudioSource*) { return false; }), nullptr);
    ASSERT_NE(rig.view.mastersGroup(), nullptr);
    EXPECT_EQ(rig.view.mastersGroup()->m_strips.size(), 1u);
    EXPECT_EQ(rig.view.mastersGroup()->m_strips[0]->source(), &rig.style);
    EXPECT_TRUE(rig.view.groups().empty());
    // Masters alone are laid out too (the strip would otherwise stay unplaced on the black well).
    rig.view.setSize(300, 300);
    EXPECT_GT(rig.view.mastersGroup()->getWidth(), 0);
    EXPECT_GT(rig.view.mastersGroup()->m_strips[0]->getHeight(), 200);

    // The filter leaves out "Left", so three strips exist afterwards: the two masters and "Right".
    auto* group = rig.view.addMasterSource(&rig.melody, nullptr, [&rig](AudioSource* s) { return s != &rig.left; });
    ASSERT_NE(group, nullptr);
    auto* melody = dynamic_cast<MixerComponent::Group*>(group);
    ASSERT_EQ(melody->m_strips.size(), 1u);
    EXPECT_EQ(melody->m_title.getText(), "Melody");
    EXPECT_EQ(rig.view.stripCount(), 3);
    rig.view.setSize(400, 300);
    // The masters' group was made before this one and still stands to its right, so the position
    // does not follow the order of creation.
    EXPECT_LT(melody->getX(), rig.view.mastersGroup()->getX()) << "Masters comes last";

    melody->setFillColour(juce::Colour(0xFF336699));
    EXPECT_EQ(melody->m_strips[0]->m_fill, juce::Colour(0xFF336699));

    // Takes the strips and groups with it, so the pointer melody must not be used from here on.
    // The scroll view goes too and is made anew when the next master is added.
    rig.view.clear();
    EXPECT_EQ(rig.view.stripCount(), 0);
    EXPECT_EQ(rig.view.scrollView(), nullptr);
    rig.view.addMasterSource(&rig.melody, nullptr, {});
    EXPECT_NE(rig.view.scrollView(), nullptr);
    EXPECT_NE(rig.view.mastersGroup(), nullptr);
}

//==============================================================================
// Selection

TEST(MixerStripSelection, LeftClicksSelectInSelectableGroupsOnly)
{
    MixerRig rig;
    auto* styleGroup = rig.build();
    // Only this group becomes selectable; "Melody" stays as built for the counter-check below.
    styleGroup->setSelectable(true);
    auto& bass = rig.strip(rig.bass);
    auto& drums = rig.strip(rig.drums);
    juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);

    bass.mouseDown(mouseAt(bass, { 5, 5 }, left));
    EXPECT_TRUE(bass.m_selected);
    // The event is sent to the strip but names the header as the component it came from. The strip
    // judges by that component, so a click on the name selects while one on the fader does not.
    drums.mouseDown(mouseAt(drums.m_header, { 5, 5 }, left));
    EXPECT_TRUE(drums.m_selected);
    EXPECT_FALSE(bass.m_selected);
    EXPECT_EQ(rig.view.selected(), &rig.drums);

    // The strip of "Bass" lost its selection to "Drums" above, so this check and those with
    // modifiers would notice a selection made by mistake.
    bass.mouseDown(mouseAt(bass.m_gain, { 5, 5 }, left));
    EXPECT_FALSE(bass.m_selected) << "not on the fader";
    for (auto const mod :
         { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        bass.mouseDown(mouseAt(bass, { 5, 5 }, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | mod)));
        EXPECT_FALSE(bass.m_selected) << "not with a modifier";
    }

    auto& right = rig.strip(rig.right);
    right.mouseDown(mouseAt(right, { 5, 5 }, left));
    EXPECT_FALSE(right.m_selected) << "the melody group is not selectable";

    auto chooser = std::make_unique<CountingChooser>();
    auto* pChooser = chooser.get();
    // The strip has no chooser before this, so one is put in for the right click to reach.
    bass.setAltController(std::move(chooser), false);
    bass.mouseDown(mouseAt(bass.m_gain, { 5, 5 }, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(pChooser->menus, 1) << "a right click on the fader opens the chooser's menu";

    // Selecting from code follows the same rule of one selected strip at most; null clears it.
    rig.view.setSelected(&rig.piano);
    EXPECT_TRUE(rig.strip(rig.piano).m_selected);
    EXPECT_FALSE(drums.m_selected);
    rig.view.setSelected(nullptr);
    EXPECT_EQ(rig.view.selected(), nullptr);
}

TEST(MixerStripSelection, MoreOpensTheTrackPopUp)
{
    testing_support::withDesktopWindows([] {
        MixerRig rig;
        rig.build();
        auto& bass = rig.strip(rig.bass);
        bass.m_fill = juce::Colour(0xFF405060);
        bass.m_more.triggerClick();
        // triggerClick posts its click instead of running it at once, so the pop-up appears only
        // while messages are pumped.
        ASSERT_TRUE(testing_support::pumpUntil([] { return testing_support::openTrackPopUp() != nullptr; }, 1000));
        auto const* made = testing_support::openTrackPopUp();
        EXPECT_EQ(made->m_header.m_pSource, &rig.bass);
        auto const c = juce::Colour(0xFF405060);
        // The pop-up takes the strip's fill at 0.8 of its brightness. For 0xFF405060 the brightest
        // channel is 0x60 = 96, so it goes down to about 77.
        EXPECT_EQ(made->m_controlColour, c.withBrightness(c.getBrightness() * 0.8f));
        delete kormi::ui::PopUpWindow::instance();
    });
}

//==============================================================================
// Controls on real sources

TEST(MixerStripControls, ChangesGoPreMultiSetPostInOrder)
{
    // Declared before the rig, so that it outlives the strips that keep pointers to it.
    Spy spy;
    MixerRig rig;
    rig.build(&spy);
    auto& bass = rig.strip(rig.bass);
    for (auto* c : std::initializer_list<MixerComponent::Child*> { &bass.m_mute, &bass.m_pan, &bass.m_gain })
        c->m_pMultiSet = &spy;
    spy.set = { &rig.bass, &rig.drums };
    // Starts the two sources with different mutes. One click must then mute "Bass" and unmute
    // "Drums"; copying one value to both would make them equal.
    rig.drums.setMute(true);

    bass.m_mute.triggerClick();
    testing_support::pumpMessages(10);
    // One change gives exactly one pre, one set and one post, however many sources the set holds.
    // The property is told by the address of the field in the clicked strip's source.
    ASSERT_EQ(spy.calls.size(), 3u);
    auto const* mute = rig.bass.addressOf(Property::mute);
    EXPECT_EQ(spy.calls[0].what, "pre");
    EXPECT_EQ(spy.calls[0].property, mute);
    EXPECT_EQ(spy.calls[1].what, "set");
    EXPECT_EQ(spy.calls[1].source, &rig.bass);
    EXPECT_EQ(spy.calls[2].what, "post");
    EXPECT_EQ(spy.calls[2].property, mute);
    EXPECT_TRUE(rig.bass.isMuted());
    EXPECT_FALSE(rig.drums.isMuted()) << "mixed mutes stay mixed: each source toggles its own";

    spy.calls.clear();
    // The knob counts in hundredths of the source's range: 37 becomes a pan of 0.37.
    bass.m_pan.setValue(37.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(rig.bass.getPan(), 0.37f);
    EXPECT_FLOAT_EQ(rig.drums.getPan(), 0.37f);
    EXPECT_EQ(spy.calls.front().property, rig.bass.addressOf(Property::pan));
    bass.m_pan.mouseDoubleClick(mouseAt(bass.m_pan, { 5, 5 }));
    EXPECT_EQ(rig.bass.getPan(), 0.0f);
    EXPECT_EQ(rig.drums.getPan(), 0.0f) << "centred on every source of the set";

    auto& fader = bass.m_gain;
    rig.bass.setGain(0.25f, false);
    rig.drums.setGain(0.25f, false);
    // Gains set directly on the sources do not move the fader at once. It is brought to 0.25
    // first, so that the jump to 1 can come from the click alone.
    fader.update();
    juce::ModifierKeys const alt(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    fader.mouseDown(mouseAt(fader, { 22, 50 }, alt, { 22, 50 }));
    fader.mouseUp(mouseAt(fader, { 22, 50 }, juce::ModifierKeys(), { 22, 50 }));
    EXPECT_EQ(rig.bass.getGain(), 1.0f) << "Alt-click returns to 0 dB";
    EXPECT_EQ(rig.drums.getGain(), 1.0f);
}

TEST(MixerStripControls, SoloIsExclusiveUnlessCtrlAndActsOnItsOwnSource)
{
    Spy spy;
    MixerRig rig;
    rig.build(&spy);
    auto& bass = rig.strip(rig.bass);
    // With a multi-set in place, a solo that went through it would add a "set" to the list, and
    // the count of two calls below would fail.
    bass.m_solo.m_pMultiSet = &spy; // solo never goes through it
    rig.drums.setSolo(true, false);
    rig.piano.setSolo(true, false);

    bass.m_solo.triggerClick();
    testing_support::pumpMessages(10);
    EXPECT_TRUE(rig.bass.isSoloed());
    EXPECT_FALSE(rig.drums.isSoloed());
    EXPECT_FALSE(rig.piano.isSoloed());
    ASSERT_EQ(spy.calls.size(), 2u);
    EXPECT_EQ(spy.calls[0].what, "pre");
    EXPECT_EQ(spy.calls[1].what, "post");

    rig.drums.setSolo(true, false);
    // Calls clicked directly, because triggerClick has no way to pass Ctrl. "Bass" is soloed at
    // this point, so the click takes its solo away and leaves that of "Drums" alone.
    bass.m_solo.clicked(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE(rig.bass.isSoloed()) << "a soloed source unsolos alone";
    EXPECT_TRUE(rig.drums.isSoloed());
    bass.m_solo.clicked(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE(rig.bass.isSoloed());
    EXPECT_TRUE(rig.drums.isSoloed()) << "with Ctrl the siblings keep theirs";
}

// Following a source never writes back; a change from another thread reaches the
// control on the message thread, and is dropped when the strip has gone first.
TEST(MixerStripControls, UpdatesFollowTheSourceWithoutWritingBack)
{
    struct Writes : AudioSource::Listener
    {
        void sourcePropertyChanged(AudioSource*, void*) override { ++n; }
        void sourceDestructed(AudioSource*) override {}
        int n = 0;
    };
    MixerRig rig;
    rig.build();
    auto& bass = rig.strip(rig.bass);
    Writes writes;
    rig.bass.addListener(&writes);
    rig.bass.setPan(0.375f);
    rig.bass.setGain(0.5f, false);
    rig.bass.setMute(true);
    // The three setters above have notified the listener themselves, so the count starts again
    // before the controls follow.
    writes.n = 0;
    for (auto* c :
         std::initializer_list<MixerComponent::Child*> { &bass.m_pan, &bass.m_gain, &bass.m_mute, &bass.m_solo })
        c->update();
    EXPECT_EQ(bass.m_pan.getValue(), 38.0) << "the knob snaps to whole numbers";
    EXPECT_NEAR(bass.m_gain.getValue(), 0.5, 1e-4);
    EXPECT_TRUE(bass.m_mute.getToggleState());
    EXPECT_EQ(writes.n, 0) << "update writes nothing back";
    // The knob shows 38 for 37.5. Writing that back would turn the source's 0.375 into 0.38, which
    // is the loss this check would reveal.
    EXPECT_EQ(rig.bass.getPan(), 0.375f);

    std::thread([&rig] {
        rig.bass.setName("Bass 2");
        rig.bass.setPan(-0.5f);
        rig.bass.setSolo(true, false);
    }).join();
    // The thread has ended and no messages have been pumped, so a change of the text could only
    // have been made on the other thread.
    EXPECT_EQ(bass.m_header.getText(), "Bass") << "not touched on the notifying thread";
    ASSERT_TRUE(testing_support::pumpUntil([&bass] { return bass.m_pan.getValue() == -50.0; }, 1000));
    EXPECT_TRUE(testing_support::pumpUntil([&bass] { return bass.m_header.getText() == "Bass 2"; }, 1000));
    EXPECT_TRUE(testing_support::pumpUntil([&bass] { return bass.m_solo.getToggleState(); }, 1000));
    EXPECT_EQ(bass.m_header.getTooltip(), "Bass") << "the tooltip keeps the built name";
    // One notification for the name, one for the pan and one for the solo. A control that wrote
    // its value back while following would raise the count.
    EXPECT_EQ(writes.n, 3);

    std::thread([&rig] {
        rig.drums.setGain(0.1f, false);
        rig.drums.setName("D");
    }).join();
    rig.view.clear(); // the strip goes before the posted updates run
    // Lets the updates posted for "Drums" run after its strip has gone. They have to notice this
    // and do nothing.
    testing_support::pumpMessages(50);
    // The listener is declared after the rig and so is destroyed before it; the source must not
    // keep a pointer to it.
    rig.bass.removeListener(&writes);
}

TEST(MixerStripControls, ASourceGoneFirstLeavesAStripThatDoesNothing)
{
    testing_support::TempHome home;
    auto master = std::make_unique<AudioSource>();
    auto child = std::make_unique<AudioSource>();
    child->setAudioParent(master.get(), -1);
    MixerComponent view;
    view.addMasterSource(master.get(), nullptr, {});
    view.setSize(300, 300);
    auto& strip = *view.groups().front()->m_strips.front();
    // Destroys the source while its strip is still in the view. The controls must have dropped
    // their pointers by the next line, as the source's address is no longer valid.
    child.reset();
    EXPECT_EQ(strip.m_mute.m_pSource, nullptr);
    strip.m_mute.triggerClick();
    strip.m_gain.setValue(2.0, juce::sendNotificationSync);
    strip.m_pan.mouseDoubleClick(mouseAt(strip.m_pan, { 5, 5 }));
    // A meter without a source has nothing to show and skips its painting, and the snapshot below
    // checks that the rest of the strip can still be drawn.
    EXPECT_TRUE(strip.m_leds.bypassPainting());
    auto const image = testing_support::snapshotOf(strip, "mixer/strip-gone.png");
    EXPECT_GT(image.getWidth(), 0);
}

//==============================================================================
// Drawing

/** Runs of drawn pixels along a line of the image (x fixed for a column, y for a row). */
int runsAlong(juce::Image const& image, bool column, int at)
{
    // Counts the changes from background to ink, so a mark two pixels thick counts once: ink, ink,
    // black, ink gives 2.
    int n = 0;
    bool inRun = false;
    auto const length = column ? image.getHeight() : image.getWidth();
    for (int i = 0; i < length; ++i)
    {
        auto const ink = testing_support::isInk(column ? image.getPixelAt(at, i) : image.getPixelAt(i, at),
                                                juce::Colours::black, 24);
        if (ink && !inRun)
            ++n;
        inRun = ink;
    }
    return n;
}

TEST(MixerGainDrawing, ScalesByLength)
{
    Gain::LookAndFeel lnf;
    Gain fader(nullptr, nullptr, juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    // The detailed scale starts at a length of 160. One pixel less draws 7 marks, and 160 draws
    // 16.
    for (auto const& [height, marks] : std::vector<std::pair<int, int>> { { 159, 7 }, { 160, 16 } })
    {
        // The picture is 40 pixels higher than the slider, which is drawn from y 20, so marks at
        // the ends of the scale have room on both sides.
        juce::Image image(juce::Image::RGB, 44, height + 40, true);
        juce::Graphics g(image);
        lnf.drawLinearSlider(g, 0, 20, 44, height, 20.0f, 0, 0, juce::Slider::LinearVertical, fader);
        EXPECT_EQ(runsAlong(image, true, 21), marks) << height;
    }
    int labels = 0;
    for (auto const& m : Gain::marksFor(160))
        labels += *m.label != 0 ? 1 : 0;
    // Of the 16 marks 9 carry a label; the others have an empty text and are plain ticks.
    EXPECT_EQ(labels, 9);

    Gain horizontal(nullptr, nullptr, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // Lying down, the fader changes to the detailed scale at a width of 200 instead of 160. The
    // ticks are counted in the bottom row of the picture.
    for (auto const& [width, ticks] : std::vector<std::pair<int, int>> { { 199, 7 }, { 200, 16 } })
    {
        juce::Image image(juce::Image::RGB, width + 4, 30, true);
        juce::Graphics g(image);
        lnf.drawLinearSlider(g, 0, 0, width, 30, 0.0f, 0, 0, juce::Slider::LinearHorizontal, horizontal);
        auto const n = runsAlong(image, false, 29);
        EXPECT_EQ(n, ticks) << width;
    }
}

// A bar of the meter at -6 dB reaches the fader's -6 dB mark; during an offline render
// the meter shows nothing.
TEST(MixerGainDrawing, MeterBarsMeetTheFaderScale)
{
    MixerRig rig;
    rig.build();
    rig.view.setSize(600, 420);
    auto& strip = rig.strip(rig.bass);
    auto const level = (float) std::pow(10.0, -6.0 / 20.0);
    // Writes the levels straight into the meter, so no audio has to be rendered for the bar.
    strip.m_leds.m_levels = { level, level };
    auto const image = testing_support::snapshotOf(strip, "mixer/strip-minus6.png");
    auto const meter = strip.m_leds.getBounds();
    // Takes the green to yellow part of a bar and leaves out dark background, white and greys,
    // whose blue is as strong as their green.
    auto const isBar = [](juce::Colour c) { return c.getGreen() > 150 && c.getBlue() < 160 && c.getRed() < 200; };
    auto const bar = testing_support::boundsWhere(image, meter, isBar);
    ASSERT_FALSE(bar.isEmpty());
    auto const fader = strip.m_gain.getBounds();
    auto const scaleTop = fader.getY() + Gain::LookAndFeel::THUMB_RADIUS;
    auto const scaleHeight = fader.getHeight() - 2 * Gain::LookAndFeel::THUMB_RADIUS;
    // The scale is measured from the top, inside a thumb radius at either end. By the law -6 dB
    // sits at 0.601797 from the bottom, so the mark is expected about 0.398 of the height down.
    auto const expectedMark = scaleTop + (int) ((float) scaleHeight / Gain::SCALE_UNITS * Gain::unitsOfDb(-6.0f)) - 1;
    // The -6 dB mark as drawn: the ink in the scale's column near where the law puts it.
    auto const mark =
        testing_support::boundsWhere(image, { fader.getX() + 21, expectedMark - 3, 1, 7 }, [&image](juce::Colour c) {
            return testing_support::isInk(c, image.getPixelAt(0, image.getHeight() - 1), 64);
        });
    ASSERT_FALSE(mark.isEmpty()) << "the mark is drawn";
    EXPECT_LE(std::abs(bar.getY() - mark.getY()), 2) << "the bar reaches the mark";
    vantelo::AudioRenderer::m_currentlyRendering = true;
    auto const rendering = testing_support::snapshotOf(strip, "mixer/strip-rendering.png");
    // The flag is static, so it is put back before the check; left on, it would blank the meters
    // in later tests.
    vantelo::AudioRenderer::m_currentlyRendering = false;
    EXPECT_TRUE(testing_support::boundsWhere(rendering, meter, isBar).isEmpty());
}

TEST(MixerGainDrawing, SixStripsSnapshot)
{
    MixerRig rig;
    auto* group = rig.build();
    group->setSelectable(true);
    group->setFillColour(juce::Colour(0xFF2F5570));
    rig.view.setSize(600, 420);
    rig.view.setSelected(&rig.drums);
    rig.bass.setSolo(true, false);
    rig.piano.setMute(true);
    // The buttons follow their sources through posted messages, and none are pumped in this test,
    // so they are updated by hand before the picture is taken.
    for (auto* c :
         std::initializer_list<MixerComponent::Child*> { &rig.strip(rig.bass).m_solo, &rig.strip(rig.piano).m_mute })
        c->update();
    rig.bass.setGain(0.5f, false);
    rig.strip(rig.bass).m_gain.update();
    // -20 dB is a gain of 0.1, so the meter of "Bass" is low while that of "Drums" stands at 0 dB.
    auto const minus20 = (float) std::pow(10.0, -20.0 / 20.0);
    rig.strip(rig.bass).m_leds.m_levels = { minus20, minus20 };
    rig.strip(rig.drums).m_leds.m_levels = { 1.0f, 1.0f };
    auto const image = testing_support::snapshotOf(rig.view, "mixer/six-strips.png");

    auto const at = [&rig](AudioSource& s) { return rig.strip(s).getBoundsInParent().getCentre(); };
    // The picture is in the view's coordinates, so a point given within a strip is converted
    // first.
    auto const inView = [&rig, &image](MixerComponent::Source& strip, juce::Point<int> p) {
        return image.getPixelAt(rig.view.getLocalPoint(&strip, p).x, rig.view.getLocalPoint(&strip, p).y);
    };
    auto& drums = rig.strip(rig.drums);
    auto& bass = rig.strip(rig.bass);
    // Compares the same point in both strips. It lies below the meter, which ends 19 pixels above
    // the bottom, and left of the fader, so the strip's own fill is read.
    EXPECT_GT(inView(drums, { 2, drums.getHeight() - 3 }).getBrightness(),
              inView(bass, { 2, bass.getHeight() - 3 }).getBrightness())
        << "the selected strip is brighter";
    auto const solo = bass.m_solo.getBounds().getCentre().translated(0, -3);
    EXPECT_EQ(inView(bass, solo), juce::Colour(0xFFAD8B3E).withAlpha((juce::uint8) 0xFF)) << "soloed";
    juce::ignoreUnused(at);
}
} // namespace mixer_view_test
} // namespace
