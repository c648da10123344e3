/*
 * Drives the tuning panel of a Scale processor inside an editor and checks both directions: what
 * the panel writes to the processor, and what the panel shows once the processor has changed. The
 * fixture puts the processor into a chain first; tests then open the panel on it and reach its
 * keys by pitch class. The preset tests write real files into the user folder and compare names,
 * offsets and bytes. The last test plays an instrument of its own, to show that an offset set on a
 * key reaches the sound.
 */
#include "EntityEditorKit.h"

#include "ombrix/processor/Scale.h"
#include "ombrix/ui/ScaleComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
namespace scale_component_test
{
using ombrix::Processor;
using ombrix::ui::EntityComponent;
using ombrix::ui::ScaleComponent;
using ombrix_testing::powerAt;

class TuningEditor : public ombrix_testing::EntityEditorFixture
{
protected:
    TuningEditor()
    {
        scale = new Processor::Scale();
        instrument->addProcessor(chain, scale);
    }

    // Opens the panel on the fixture's processor and passes ownership to the caller. The cast
    // comes before release(), so that one unique_ptr at a time owns the component.
    std::unique_ptr<ScaleComponent> open(int height = 600)
    {
        auto e = show(at(scale), { 0, 0, 320, height });
        auto* s = dynamic_cast<ScaleComponent*>(e.get());
        EXPECT_NE(s, nullptr);
        e.release();
        return std::unique_ptr<ScaleComponent>(s);
    }

    // The stored offset of a pitch class, 0 for C to 11 for B. The unit is the semitone: 1.0
    // raises the note by one.
    float offset(unsigned pitchClass) const { return scale->floatParameter(pitchClass)->value; }

    /** Every key, C to B. */
    static std::array<ScaleComponent::Keyboard::Key*, 12> keysOf(ScaleComponent& e)
    {
        // Naturals and sharps are held in two lists, so each key is placed by the id of its
        // parameter. The array starts with null pointers: a pitch class without a key stays null
        // and can be asserted on.
        std::array<ScaleComponent::Keyboard::Key*, 12> keys {};
        for (auto& k : e.m_pKeyboard->m_naturals)
            keys[k->m_pParameter->id] = k.get();
        for (auto& k : e.m_pKeyboard->m_sharps)
            keys[k->m_pParameter->id] = k.get();
        return keys;
    }

    // Lists the texts of a menu's own items or, given a name, those of the submenu with that name.
    // The inner call leaves the name out, so it lists the submenu's items and goes no deeper. An
    // item without text adds an empty string; an unknown submenu gives an empty list.
    static std::vector<juce::String> itemTexts(juce::PopupMenu const& menu, juce::String const& submenu = {})
    {
        std::vector<juce::String> texts;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            auto const& item = it.getItem();
            if (submenu.isEmpty())
                texts.push_back(item.text);
            else if (item.text == submenu && item.subMenu != nullptr)
                return itemTexts(*item.subMenu);
        }
        return texts;
    }

    // Handed to the instrument in the constructor; the fixture keeps the pointer to look at values
    // and never deletes it.
    Processor::Scale* scale = nullptr;
};

TEST_F(TuningEditor, TheFactoryBuildsItAndEveryKeyNamesItsPitchClass)
{
    auto e = open();
    EXPECT_EQ(e->m_layout, 3);
    EXPECT_TRUE(e->m_parameters.isEmpty());
    EXPECT_EQ(e->preferedHeight(), 600);
    char const* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    auto keys = keysOf(*e);
    for (unsigned i = 0; i < 12; ++i)
    {
        ASSERT_NE(keys[i], nullptr) << i;
        EXPECT_EQ(keys[i]->getName(), names[i]);
        EXPECT_EQ(keys[i]->m_spin.m_slider.getName(), names[i]);
        EXPECT_EQ(keys[i]->m_sharp, juce::String(names[i]).endsWith("#"));
        EXPECT_DOUBLE_EQ(keys[i]->m_spin.m_slider.getMinimum(), -1.0);
        EXPECT_DOUBLE_EQ(keys[i]->m_spin.m_slider.getMaximum(), 1.0);
    }
    EXPECT_EQ(e->m_pBaseKey->getButtonText(), "Key: C");
    EXPECT_EQ(e->m_pPresets->getButtonText(), "Equal Temperament");
    EXPECT_TRUE(ScaleComponent::userFolder().isDirectory());
    // Keys leave the processor's listeners with the editor (the editor window's own
    // processors panel shows one too: it goes first).
    editor->m_instrumentView.m_processors.m_pGroup.reset();
    e.reset();
    // An entry left over here would point to a destroyed key when the next change is announced.
    EXPECT_TRUE(scale->listeners().empty());
}

TEST_F(TuningEditor, TheBaseKeyMovesTheOffsetsAndBackRestoresThem)
{
    auto e = open();
    std::array<float, 12> before {};
    for (unsigned i = 0; i < 12; ++i)
    {
        // Gives twelve different values, from -0.04 for C to 0.07 for B, so an offset that lands
        // on the wrong key shows up.
        before[i] = 0.01f * (float) (i + 1) - 0.05f;
        scale->setValueOf(i, before[i], juce::sendNotificationSync);
    }
    auto keys = keysOf(*e);
    // choose() takes the pitch class plus one, as a JUCE popup menu uses 0 for "nothing picked".
    e->m_pBaseKey->choose(2 + 1); // D
    EXPECT_EQ(e->m_pBaseKey->getButtonText(), "Key: D");
    for (unsigned i = 0; i < 12; ++i)
    {
        // Offsets move along with the base key: what C had is now at D, and what E (4) had is at
        // F# (6). The slider must follow as well as the stored value.
        EXPECT_FLOAT_EQ(offset((i + 2) % 12), before[i]) << i;
        EXPECT_NEAR(keys[(i + 2) % 12]->m_spin.m_slider.getValue(), before[i], 1e-6) << i;
    }
    EXPECT_FLOAT_EQ(offset(0), before[10]); // A# to C
    EXPECT_FLOAT_EQ(offset(1), before[11]); // B to C#
    EXPECT_EQ(scale->presetName, Processor::Scale::equalTemperament) << "a rotation keeps the name";
    // Back to C turns the offsets the other way by two places, so each one must be at its first
    // key again.
    e->m_pBaseKey->choose(0 + 1);
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(offset(i), before[i]) << i;
}

TEST_F(TuningEditor, ALoadedPresetIsNotRotatedByAnOpenEditor)
{
    // A preset with base key E and its own offsets, written by another tuning.
    Processor::Scale source;
    // 4 is E. The offsets rise from 0 at C to 0.22 at B, all different, so any rotation would be
    // seen. The fields are set directly, since no panel watches this processor.
    source.intParameter(0)->value = 4;
    for (unsigned i = 0; i < 12; ++i)
        source.floatParameter(i)->value = 0.02f * (float) i;
    source.presetName = "E based.oscl";
    auto const file = ScaleComponent::userFolder().getChildFile("E based.oscl");
    ScaleComponent::userFolder().createDirectory();
    {
        // The block closes the stream, so the whole file is on disk before setPreset() reads it.
        // The version goes in front of the processor's own data.
        juce::FileOutputStream out(file);
        out.writeInt(Processor::Scale::presetVersion);
        source.write(out);
    }
    auto e = open();
    // Loading changes the base key from C to E while the panel is open. Taken for a user's choice,
    // that would turn the offsets by four, and E would hold C's 0 instead of 0.08.
    ASSERT_TRUE(scale->setPreset(&file).wasOk());
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(offset(i), 0.02f * (float) i) << i;
    EXPECT_EQ(e->m_pBaseKey->getButtonText(), "Key: E");
    EXPECT_EQ(e->m_pPresets->getButtonText(), "E based");
    // The next choice rotates from the loaded base.
    e->m_pBaseKey->choose(5 + 1);
    // From E (4) to F (5) is one step, so C's 0 moves to C# and E's 0.08 to F. Counted from C it
    // would be five steps, and C# would hold 0.16.
    EXPECT_FLOAT_EQ(offset(1), 0.0f);
    EXPECT_FLOAT_EQ(offset(5), 0.02f * 4.0f);
}

TEST_F(TuningEditor, ASpinMarksTheTuningCustomATypedValueDoesNot)
{
    auto e = open();
    auto keys = keysOf(*e);
    auto& slider = keys[7]->m_spin.m_slider; // G
    // The synchronous notification runs the slider's listeners before setValue() returns, so the
    // processor can be checked at once.
    slider.setValue(0.25, juce::sendNotificationSync);
    EXPECT_NEAR(offset(7), 0.25f, 1e-6);
    EXPECT_EQ(scale->presetName, "## Custom ##");
    EXPECT_EQ(e->m_pPresets->getButtonText(), "## Custom ##");

    // A null preset means equal temperament: the offset, the slider and the button text all go
    // back without the panel being touched.
    scale->setPreset(nullptr);
    EXPECT_EQ(e->m_pPresets->getButtonText(), "Equal Temperament");
    EXPECT_EQ(slider.getValue(), 0.0);
    EXPECT_EQ(slider.getTextFromValue(slider.getValue()),
              scale->floatParameterToString(scale->floatParameter(7)->type, 7, 0.0f, true));

    // Right click: the tiny field with the plain value; what is typed is stored as it is.
    keys[9]->mouseDown(testing_support::mouseAt(keys[9]->m_spin.m_slider, { 5.0f, 5.0f },
                                                juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    auto& input = editor->m_tinyTextInput;
    ASSERT_TRUE(input.isVisible());
    // The last argument chooses the form of the text: true for what the slider shows, false for
    // the plain number offered for editing.
    EXPECT_EQ(input.m_editor.getText(), scale->floatParameterToString(scale->floatParameter(9)->type, 9, 0.0f, false));
    input.m_editor.setText("0.5");
    input.textEditorReturnKeyPressed(input.m_editor);
    // The typed value may arrive through the message loop, so the test pumps until it is there.
    // 0.5 is exact in a float, which makes the comparison with == sound.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return offset(9) == 0.5f; }, 1000));
    EXPECT_NEAR(keys[9]->m_spin.m_slider.getValue(), 0.5, 1e-6);
    // The name stays although A is now at 0.5, unlike after the slider was moved above.
    EXPECT_EQ(scale->presetName, Processor::Scale::equalTemperament);

    // Double click returns the offset to 0.
    EXPECT_TRUE(keys[9]->m_spin.m_slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(keys[9]->m_spin.m_slider.getDoubleClickReturnValue(), 0.0);
}

TEST_F(TuningEditor, TheMenuListsScalaAndOwnPresetsByName)
{
    auto const folder = ScaleComponent::userFolder();
    folder.createDirectory();
    // The extension is matched without regard to case, so "a.SCL" counts; "c.txt" has the wrong
    // one.
    for (auto const* name : { "a.SCL", "b.oscl", "c.txt" })
        folder.getChildFile(name).replaceWithText("x");
    folder.getChildFile("d.scl").createDirectory(); // folders are not presets
    std::vector<juce::String> names;
    for (auto const& f : ScaleComponent::Presets::presetFiles(folder))
        names.push_back(f.getFileNameWithoutExtension());
    // Sorted because a folder search promises no order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<juce::String> { "a", "b" }));

    auto e = open();
    auto const menu = e->m_pPresets->createMenu();
    EXPECT_EQ(itemTexts(menu), (std::vector<juce::String> { "Equal Temperament", "Factory", "User", "", "Save" }));
    auto user = itemTexts(menu, "User");
    std::sort(user.begin(), user.end());
    EXPECT_EQ(user, (std::vector<juce::String> { "a", "b" }));
    // The folder part is dropped along with the extension.
    EXPECT_EQ(ScaleComponent::Presets::presetNameNoExtension("x/y/Just.scl"), "Just");
}

TEST_F(TuningEditor, SaveWritesThePresetAndLeavesNoTail)
{
    auto e = open();
    scale->intParameter(0)->value = 3;
    scale->floatParameter(4)->value = -0.14f;
    // The controller is saved with the value; -1 in the expected bytes below stands for a
    // parameter that has none.
    scale->floatParameter(4)->controller = 21;
    auto const file = ScaleComponent::userFolder().getChildFile("Mine.oscl");
    // 1000 characters against a preset of 130 bytes. A JUCE FileOutputStream does not empty an
    // existing file by itself, so without truncation old digits would remain after the preset.
    file.replaceWithText(juce::String::repeatedString("0123456789", 100)); // longer than a preset
    e->m_pPresets->save("Mine");

    juce::MemoryOutputStream expected;
    // The expected bytes by hand: version, flags, the count of int parameters with value and
    // controller, then the count of float parameters with the same pair for each, and the name
    // last. That makes 24 + 96 + 10 bytes.
    expected.writeInt(10);
    expected.writeInt((int) scale->flags);
    expected.writeInt(1);
    expected.writeInt(3);
    expected.writeInt(-1);
    expected.writeInt(12);
    for (unsigned i = 0; i < 12; ++i)
    {
        expected.writeFloat(i == 4 ? -0.14f : 0.0f);
        expected.writeInt(i == 4 ? 21 : -1);
    }
    expected.write("Mine.oscl", 10); // with its zero byte
    juce::MemoryBlock written;
    ASSERT_TRUE(file.loadFileAsData(written));
    EXPECT_EQ(written, expected.getMemoryBlock());
    EXPECT_EQ(scale->presetName, "Mine.oscl");
    EXPECT_EQ(e->m_pPresets->getButtonText(), "Mine");

    // A name with a folder part stays in the user folder.
    e->m_pPresets->save("../Out");
    // Looks beside the user folder, which is where "../Out" would lead if it were followed.
    EXPECT_FALSE(ScaleComponent::userFolder().getSiblingFile("Out.oscl").exists());

    // And the preset reads back.
    Processor::Scale other;
    ASSERT_TRUE(other.setPreset(&file).wasOk());
    EXPECT_EQ(other.intParameter(0)->value, 3);
    EXPECT_FLOAT_EQ(other.floatParameter(4)->value, -0.14f);
}

TEST_F(TuningEditor, LayoutAtSixHundred)
{
    auto e = open(600);
    EXPECT_EQ(e->m_pPresets->getY(), 38);
    EXPECT_EQ(e->m_pPresets->getHeight(), 22);
    EXPECT_EQ(e->m_pPresets->getX(), 14);
    EXPECT_EQ(e->m_pBaseKey->getRight(), 320 - 14);
    // Inside the margins there are 292 pixels: three columns with two gaps of 7 give about 92.7
    // each. The presets button takes two columns and the gap between them, about 192.3; the
    // tolerance of 2 covers rounding.
    EXPECT_NEAR(e->m_pPresets->getWidth(), 2 * e->m_pBaseKey->getWidth() + 7, 2);
    auto& keyboard = *e->m_pKeyboard;
    // The keyboard fills the rest: 74 + 526 reaches the panel's lower edge at 600.
    EXPECT_EQ(keyboard.getBounds(), juce::Rectangle<int>(7, 74, 306, 526));
    auto const& naturals = keyboard.m_naturals;
    EXPECT_EQ(naturals[6]->getBounds(), juce::Rectangle<int>(0, 0, 306, 74)); // B at the top
    EXPECT_EQ(naturals[0]->getBounds(), juce::Rectangle<int>(0, 6 * 75, 306, 74)); // C at the bottom
    // For each sharp, the index of the natural above it: C# lies under D (1), A# under B (6).
    // Pitch rises upwards, so that natural's lower edge is the line the sharp is centred on, with
    // 27 of its 55 pixels above it.
    int const above[] = { 1, 2, 4, 5, 6 };
    for (size_t i = 0; i < 5; ++i)
    {
        auto const& sharp = *keyboard.m_sharps[i];
        EXPECT_EQ(sharp.getWidth(), 204);
        EXPECT_EQ(sharp.getHeight(), 55);
        EXPECT_EQ(sharp.getY(), naturals[(size_t) above[i]]->getBottom() - 27) << i;
    }
    auto const& spin = naturals[0]->m_spin;
    // Inside a margin of 7 the key leaves 292 by 60 pixels; the spin sits at the right and is
    // centred in the height, which puts it at x 209, y 19.
    EXPECT_EQ(spin.getBounds(), juce::Rectangle<int>(7 + 292 - 90, 7 + (60 - 36) / 2, 90, 36));
    // Sharps lie over the naturals.
    EXPECT_GT(keyboard.getIndexOfChildComponent(keyboard.m_sharps[0].get()),
              keyboard.getIndexOfChildComponent(naturals[6].get()));
    auto const image = testing_support::snapshotOf(*e, "entity_editor/tuning.png");
    // The keys are painted in their colours.
    EXPECT_EQ(image.getPixelAt(17, 204), ombrix::ui::editorSkin().scale_keyboard_key_black);
    EXPECT_EQ(image.getPixelAt(300, 74 + 2), ombrix::ui::editorSkin().scale_keyboard_key_white);
}

TEST_F(TuningEditor, ARenderedNoteFollowsTheOffset)
{
    std::vector<float> sine(48000);
    // 480 Hz at 48000 samples a second gives a period of exactly 100 samples.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 480.0 * (double) i / 48000.0);
    auto played = makeInstrument(wav("sine.wav", sine), 1, 4);
    auto* tuning = new Processor::Scale();
    auto* c = played->layers.front()->chains.front().get();
    played->addProcessor(c, tuning);
    processor->setInstrument(played);

    auto h = at(tuning, nullptr, c, played->layers.front().get());
    // The helper is not told which instrument is played, so the handle is pointed at it before the
    // panel is made.
    h.instrument = played;
    auto e = EntityComponent::create(h);
    auto* s = dynamic_cast<ScaleComponent*>(e.get());
    ASSERT_NE(s, nullptr);
    editor->addAndMakeVisible(*s);
    s->setBounds(0, 0, 320, 600);

    auto render = [&] { return renderNote(60, 16); };
    double const raised = 480.0 * std::pow(2.0, 1.0 / 12.0);
    auto const plain = render();
    // The plain note is measured first, so that the change in the second render can only come from
    // the slider. One semitone above 480 Hz is about 508.5 Hz.
    EXPECT_GT(powerAt(plain, 480.0), 10.0 * powerAt(plain, raised));
    // Note 60 is a C, so key 0 is the one that must affect it.
    keysOf(*s)[0]->m_spin.m_slider.setValue(1.0, juce::sendNotificationSync); // C a semitone up
    auto const tuned = render();
    EXPECT_GT(powerAt(tuned, raised), 10.0 * powerAt(tuned, 480.0));
}
} // namespace scale_component_test
} // namespace
