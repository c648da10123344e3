/*
 * Opens the editors that effects create for themselves and checks that parameters and widgets stay
 * in step in both directions. The tests get an editor from editorOf, act on its real controls with
 * mouse events, toggles or list choices, and read the result back from the effect. The preset
 * tests share a fixture that writes a factory and a user file before the processor is made, and
 * replaces the editor's dialogs with scripted answers. An editor has to be closed before its
 * effect goes, and closing it is also the moment at which changed user presets reach the disk.
 */
#include "kormi/dsp/EffectTestKit.h"
#include "kormi/ui/dsp/EffectEditors.h"
#include "kormi/ui/dsp/GenericEditor.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace dsp_testing;
using kormi::dsp::GenericEditor;
using kormi::dsp::Presets;

namespace
{
namespace generic_editor_test
{
// The caller owns the editor and must declare it after the effect, since a JUCE editor reports its
// end to its processor. EXPECT does not stop the test, so an editor of another type comes back as
// an empty pointer.
std::unique_ptr<GenericEditor> editorOf(kormi::dsp::EffectProcessor& effect)
{
    // Runs again for every editor opened here, so it has to bear repeated calls.
    kormi::dsp::installEffectEditors();
    auto* editor = dynamic_cast<GenericEditor*>(effect.createEditor());
    EXPECT_NE(editor, nullptr) << effect.getName() << ": createEditor gives the generic editor";
    return std::unique_ptr<GenericEditor>(editor);
}

/** The text box of a knob: the label child of its slider. */
juce::String textBoxOf(juce::Slider& slider)
{
    // The first Label among the children wins; a slider without one gives an empty string.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label->getText();
    return {};
}

/** Drags a knob 40 px up and right from its centre. */
void turnKnob(kormi::ui::Knob& knob)
{
    // Two moves, (+20, -20) and then (+40, -40) from the centre; y grows downwards, so minus is
    // up. Moving on both axes turns a slider that follows only one of them. A test that expects a
    // change needs a knob not already at the end it is pushed towards.
    auto const centre = knob.getLocalBounds().getCentre().toFloat();
    testing_support::dragThrough(knob, centre,
                                 { centre + juce::Point<float>(20, -20), centre + juce::Point<float>(40, -40) });
}

// Throws when the parameter has no control or its control is no knob. A reference cannot be null,
// and gtest reports the exception as a failure that names the parameter.
GenericEditor::ParameterKnob& knobOf(GenericEditor& editor, juce::AudioProcessorParameter* parameter)
{
    auto* knob = dynamic_cast<GenericEditor::ParameterKnob*>(editor.findControl(parameter));
    if (knob == nullptr)
        throw std::runtime_error("no knob for " + parameter->getName(64).toStdString());
    return *knob;
}

// Works out from the effect alone what the editor should show, then compares controls, groups and
// layout with it, for every kind of effect.
TEST(GenericEditor, GroupsAndControlsComeFromTheEffect)
{
    // Declared first, so it is destroyed last: an editor may write its presets while closing, and
    // the folders must still be there.
    ScopedPresetFolders folders;
    for (auto const& kind : allEffects())
    {
        auto effect = kind.make();
        auto editor = editorOf(*effect);
        ASSERT_NE(editor, nullptr);

        // A vector searched by hand rather than a set, because order counts: parameters in groups
        // A, B, A give A, B, and the editor's groups are compared with this by index.
        std::vector<juce::String> expectedGroups;
        for (auto* parameter : effect->getParameters())
        {
            auto const group = effect->getParameterGroup(parameter);
            if (group.isNotEmpty()
                && std::find(expectedGroups.begin(), expectedGroups.end(), group) == expectedGroups.end())
                expectedGroups.push_back(group);

            auto* control = editor->findControl(parameter);
            int const wanted = effect->getParameterComponent(parameter);
            // A control is due only if the parameter has a group and its component number lies
            // between kindKnob and kindList, both included. For the rest findControl must return
            // null.
            bool const shown =
                group.isNotEmpty() && wanted >= GenericEditor::kindKnob && wanted <= GenericEditor::kindList;
            // Has to be an ASSERT: the checks below use control without testing it again.
            ASSERT_EQ(control != nullptr, shown) << kind.name << " " << parameter->getName(64);
            if (!shown)
                continue;
            EXPECT_EQ(control->getPrmUI(), wanted) << kind.name << " " << parameter->getName(64);
            if (auto* combo = dynamic_cast<GenericEditor::ParameterCombo*>(control))
            {
                auto const texts = parameter->getAllValueStrings();
                ASSERT_EQ(combo->getNumItems(), texts.size());
                for (int i = 0; i < texts.size(); ++i)
                {
                    // JUCE keeps id 0 for "nothing selected", so item i carries id i + 1.
                    EXPECT_EQ(combo->getItemId(i), i + 1);
                    EXPECT_EQ(combo->getItemText(i), texts[i]);
                }
                // The normalized value is scaled to an index and then to an id: with 4 texts, 1/3
                // gives round(0.333 * 3) = 1, so id 2. A single text gives index 0 and id 1.
                EXPECT_EQ(combo->getSelectedId(),
                          juce::roundToInt(parameter->getValue() * (float) (texts.size() - 1)) + 1);
            }
        }
        // Stops on a mismatch, since the loop below indexes m_groups by the positions of
        // expectedGroups.
        ASSERT_EQ(editor->m_groups.size(), expectedGroups.size()) << kind.name;
        for (size_t i = 0; i < expectedGroups.size(); ++i)
            EXPECT_EQ(editor->m_groups[i]->m_name, expectedGroups[i]) << kind.name;

        int width = 0, height = 0;
        effect->getEditorSize(width, height);
        // The EQ is not held to the size its effect reports, but its groups still go through the
        // layout checks below.
        if (kind.name != "EQ")
        {
            EXPECT_EQ(editor->getWidth(), width) << kind.name;
            EXPECT_EQ(editor->getHeight(), height) << kind.name;
        }
        // Every group lies inside the editor, below the preset row, and groups do not overlap.
        for (size_t i = 0; i < editor->m_groups.size(); ++i)
        {
            auto const bounds = editor->m_groups[i]->getBounds();
            EXPECT_TRUE(editor->getLocalBounds().contains(bounds)) << kind.name << " " << bounds.toString();
            // Starting at i + 1 looks at each pair once. Groups that merely share an edge do not
            // intersect.
            for (size_t j = i + 1; j < editor->m_groups.size(); ++j)
                EXPECT_FALSE(bounds.intersects(editor->m_groups[j]->getBounds())) << kind.name;
        }
        testing_support::snapshotOf(*editor,
                                    "kormi/dsp/generic_editor_" + juce::String(kind.name).toLowerCase() + ".png");
    }
}

TEST(GenericEditor, KnobDragSetsTheParameterAndShowsItsText)
{
    ScopedPresetFolders folders;
    for (auto const& kind : allEffects())
    {
        if (kind.name == "EQ")
            continue;
        auto effect = kind.make();
        auto editor = editorOf(*effect);
        auto* parameter = firstFloat(*effect);
        ASSERT_NE(parameter, nullptr);
        // Done before the drag, so that the -1 checked last speaks of the edit and not of an
        // effect that was never given a program.
        effect->setCurrentProgram(0);
        auto& knob = knobOf(*editor, parameter).m_knob;
        // Read after the program change, which may itself move the parameter.
        float const before = parameter->get();
        turnKnob(knob);
        EXPECT_NE(parameter->get(), before) << kind.name;
        // The knob works in the parameter's own units, as get() does, not in the normalized 0 to
        // 1. The tolerance allows for float against double.
        EXPECT_NEAR(knob.getValue(), parameter->get(), 1e-4) << kind.name;
        EXPECT_EQ(textBoxOf(knob), parameter->getCurrentValueAsText()) << kind.name;
        EXPECT_EQ(effect->getCurrentProgram(), -1) << kind.name << ": an edit leaves no current preset";
    }
}

// Takes one editor through link off, on and off again. The order matters: rightBefore is taken
// while the link is off and serves again as the old value once it is on.
TEST(GenericEditor, LinkKeepsPairsEqual)
{
    ScopedPresetFolders folders;
    kormi::dsp::ChorusProcessor chorus;
    auto editor = editorOf(chorus);
    auto* link = dynamic_cast<juce::AudioParameterBool*>(parameter(chorus, "link_channels"));
    auto* left = parameter(chorus, "rate_l");
    auto* right = parameter(chorus, "rate_r");
    // The cast gives null if the link is not a boolean parameter, so the test ends here before
    // link is used.
    ASSERT_TRUE(link && left && right);
    ASSERT_TRUE(editor->m_linkToggle.isVisible());
    EXPECT_EQ(editor->m_linkToggle.getButtonText(), "Link L/R Attributes");

    // Off: only the turned parameter moves.
    setValue(link, 0.0f);
    EXPECT_FALSE(editor->m_linkToggle.getToggleState()) << "the toggle follows the parameter";
    float const rightBefore = right->getValue();
    turnKnob(knobOf(*editor, left).m_knob);
    EXPECT_EQ(right->getValue(), rightBefore);

    // On, through the toggle: a left turn moves its right partner, and a right turn its left one.
    editor->m_linkToggle.setToggleState(true, juce::sendNotificationSync);
    // The synchronous notification runs the toggle's listeners before the call returns, so the
    // parameter can be read at once.
    EXPECT_TRUE(link->get());
    turnKnob(knobOf(*editor, left).m_knob);
    // Both checks are needed: this one shows that the right parameter moved at all, the next that
    // it landed on the left one's value.
    EXPECT_NE(right->getValue(), rightBefore);
    EXPECT_FLOAT_EQ(right->getValue(), left->getValue());
    turnKnob(knobOf(*editor, right).m_knob);
    EXPECT_FLOAT_EQ(left->getValue(), right->getValue());

    editor->m_linkToggle.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(link->get());
}

TEST(GenericEditor, OnOffClickFlipsItsParameter)
{
    ScopedPresetFolders folders;
    kormi::dsp::EqProcessor eq;
    auto editor = editorOf(eq);
    auto* on = eq.bands()[1]->m_pOn;
    // A known start: with the band on, the first click must switch it off and the second on again,
    // so both directions are seen.
    setValue(on, 1.0f);
    auto* button = dynamic_cast<GenericEditor::ParameterOnOff*>(editor->findControl(on));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->getToggleState());
    auto click = [&] {
        auto const c = button->getLocalBounds().getCentre().toFloat();
        // Called through the base class, where the mouse methods are public whatever access the
        // button gives its overrides.
        juce::Component& component = *button;
        component.mouseDown(testing_support::mouseAt(component, c));
        // The release has empty modifiers because no button is held any more, and it stays at the
        // point of the press so that it counts as a click.
        component.mouseUp(testing_support::mouseAt(component, c, juce::ModifierKeys(), c));
    };
    click();
    EXPECT_FALSE(on->get());
    EXPECT_FALSE(button->getToggleState()) << "the parameter sets the button";
    click();
    EXPECT_TRUE(on->get());
    EXPECT_TRUE(button->getToggleState());
}

//==============================================================================
class GenericEditorPresets : public ::testing::Test
{
protected:
    // Factory and user presets have the same file name, so only the folder tells them apart.
    juce::File factoryFile() const { return m_folders.factory().getChildFile("reverb_presets.json"); }
    juce::File userFile() const { return m_folders.user().getChildFile("reverb_presets.json"); }

    /** A factory file of two presets whose first parameter is 0.2 and 0.8, and a user file with one at 0.5. */
    void writeFiles()
    {
        // A throwaway processor that only produces states. The tests make their own afterwards,
        // when the files are in place.
        kormi::dsp::ReverbProcessor source;
        // Sets the first parameter, normalized, and captures the whole state; since the same
        // processor is used throughout, the blocks differ in that parameter alone.
        auto stateAt = [&](float value) {
            firstFloat(source)->setValueNotifyingHost(value);
            juce::MemoryBlock block;
            source.getStateInformation(block);
            return block;
        };
        juce::var factory = juce::Array<juce::var>({ entry("Hall", stateAt(0.2f)), entry("Room", stateAt(0.8f)) });
        writeText(factoryFile(), juce::JSON::toString(factory));
        juce::var user = juce::Array<juce::var>({ entry("U: Warm", stateAt(0.5f)) });
        writeText(userFile(), juce::JSON::toString(user));
    }

    /** Dialogs that answer as the test says and record what they were asked. */
    void answerDialogs(GenericEditor& editor)
    {
        // The name argument brings the proposal in and takes the answer out; done receives 1 for
        // OK and 0 for cancel. The lambdas hold the fixture, which outlives the editors because
        // those are locals of the test bodies.
        editor.m_dialogs.askName = [this](juce::String const&, juce::String const&, juce::String& name,
                                          std::function<void(int)> done) {
            // Must come before the answer is written, which overwrites the proposal in the same
            // string.
            m_proposed = name;
            if (m_nameAnswer.has_value())
                name = *m_nameAnswer;
            done(m_nameAnswer.has_value() ? 1 : 0);
        };
        editor.m_dialogs.tell = [this](juce::String const& title, juce::String const&, int) { m_told.add(title); };
        editor.m_dialogs.ask = [this](juce::String const& title, juce::String const&, int,
                                      std::function<void(int)> done) {
            // Questions and plain messages go into one list, so its last entry is the latest
            // dialog of either sort.
            m_told.add(title);
            done(m_yes ? 1 : 2);
        };
    }

    void choose(GenericEditor& editor, int id)
    {
        // A JUCE combo box stays silent when given the id it already holds. Choosing saveAsId
        // twice running therefore works only because the editor puts the selection back on a
        // preset in between.
        editor.m_presetList.setSelectedId(id, juce::sendNotificationSync);
        testing_support::pumpMessages(30);
    }

    ScopedPresetFolders m_folders;
    // Unset means that the name dialog is cancelled; an empty string means OK with no name typed.
    // The editor treats the two differently, hence the optional.
    std::optional<juce::String> m_nameAnswer;
    juce::String m_proposed;
    juce::StringArray m_told;
    bool m_yes = true;
};

// One session told in order: the steps rely on the list, the selection and the parameter value
// left by those before.
TEST_F(GenericEditorPresets, ApplySaveCancelAndDelete)
{
    writeFiles();
    kormi::dsp::ReverbProcessor reverb;
    // Held as the base class, whose getValue is normalized like the 0.2, 0.8 and 0.5 written to
    // the files.
    juce::AudioProcessorParameter* first = firstFloat(reverb);
    auto editor = editorOf(reverb);
    answerDialogs(*editor);

    // The list: Hall, Room | U: Warm | Delete, Save As...; the current preset selected.
    auto& list = editor->m_presetList;
    // Three presets and two commands; JUCE does not count separators as items.
    ASSERT_EQ(list.getNumItems(), 5);
    EXPECT_EQ(list.getItemText(2), "U: Warm");
    EXPECT_EQ(list.getSelectedId(), 1);

    // Apply by id.
    choose(*editor, 2);
    EXPECT_NEAR(first->getValue(), 0.8f, 1e-4);
    // List ids start at 1 and program indices at 0, so id 2 is program 1.
    EXPECT_EQ(reverb.getCurrentProgram(), 1);

    // Cancel, and an empty name, keep the edits made since the preset.
    first->setValueNotifyingHost(0.33f);
    // The edit clears the current program, but the editor still remembers where it came from:
    // below, "Room" is proposed and id 2 is selected again.
    EXPECT_EQ(reverb.getCurrentProgram(), -1);
    m_nameAnswer.reset();
    choose(*editor, GenericEditor::saveAsId);
    EXPECT_EQ(m_proposed, "Room");
    EXPECT_NEAR(first->getValue(), 0.33f, 1e-4);
    EXPECT_EQ(list.getSelectedId(), 2);
    m_nameAnswer = "";
    choose(*editor, GenericEditor::saveAsId);
    // Index 0 also proves that the cancelled attempt before it showed no message.
    EXPECT_EQ(m_told[0], "Saved Failed");
    EXPECT_NEAR(first->getValue(), 0.33f, 1e-4);

    // Save As "Mine": added, selected and current.
    m_nameAnswer = "Mine";
    choose(*editor, GenericEditor::saveAsId);
    // Lookup takes the bare name together with the user kind, while the list and the program name
    // show it with the "U: " prefix.
    ASSERT_NE(reverb.presets().find("Mine", Presets::user), nullptr);
    EXPECT_EQ(list.getText(), "U: Mine");
    EXPECT_EQ(reverb.getProgramName(reverb.getCurrentProgram()), "U: Mine");
    EXPECT_NEAR(first->getValue(), 0.33f, 1e-4);

    // Overwriting asks first; No keeps the stored preset, Yes replaces its state.
    auto const storedBefore = reverb.presets().find("Mine", Presets::user)->state;
    // Mine was saved at 0.33, so with 0.6 an overwrite must change the stored state and a refusal
    // must leave it equal.
    first->setValueNotifyingHost(0.6f);
    m_yes = false;
    // The scripted name is still "Mine", which now collides with the preset just saved.
    choose(*editor, GenericEditor::saveAsId);
    EXPECT_EQ(m_proposed, "Mine") << "the prefix is dropped from the proposal";
    EXPECT_EQ(m_told.strings.getLast(), "Preset Already Exists");
    EXPECT_NEAR(first->getValue(), 0.6f, 1e-4);
    EXPECT_EQ(reverb.presets().find("Mine", Presets::user)->state, storedBefore);
    m_yes = true;
    choose(*editor, GenericEditor::saveAsId);
    EXPECT_NE(reverb.presets().find("Mine", Presets::user)->state, storedBefore);
    // Hall, Room, U: Warm and U: Mine.
    EXPECT_EQ(reverb.getNumPrograms(), 4) << "overwritten, not added";
    EXPECT_NEAR(first->getValue(), 0.6f, 1e-4);

    // Delete: refused for a factory preset, done for a user one (the one before it applies).
    m_yes = true;
    // Makes a factory preset current, because deletion acts on the preset selected before the
    // command.
    choose(*editor, 1);
    choose(*editor, GenericEditor::deleteId);
    EXPECT_EQ(m_told.strings.getLast(), "Cannot Delete");
    EXPECT_EQ(reverb.getNumPrograms(), 4);
    EXPECT_EQ(list.getSelectedId(), 1);

    // Holds a list id, so 0 can stand for "not found". Searching by name keeps the test free of
    // where the editor inserts a new preset.
    int mine = 0;
    for (int i = 0; i < reverb.getNumPrograms(); ++i)
        if (reverb.getProgramName(i) == "U: Mine")
            mine = i + 1;
    ASSERT_GT(mine, 0);
    choose(*editor, mine);
    choose(*editor, GenericEditor::deleteId);
    EXPECT_EQ(reverb.presets().find("Mine", Presets::user), nullptr);
    // As mine is an id, its own program index was mine - 1 and the one before it is mine - 2: id 4
    // would leave program 2 current.
    EXPECT_EQ(reverb.getCurrentProgram(), mine - 2);

    // Closing writes the user file once it changed.
    editor.reset();
    // The editor is gone but the processor is still alive, so it is the editor's closing that must
    // have written the file.
    auto const text = userFile().loadFileAsString();
    EXPECT_TRUE(text.contains("U: Warm"));
    EXPECT_FALSE(text.contains("U: Mine"));
}

TEST_F(GenericEditorPresets, ClosingAfterSaveAsWritesTheUserFile)
{
    writeFiles();
    kormi::dsp::ReverbProcessor reverb;
    auto editor = editorOf(reverb);
    answerDialogs(*editor);
    m_nameAnswer = "Mine";
    choose(*editor, GenericEditor::saveAsId);
    editor.reset();
    auto const text = userFile().loadFileAsString();
    // The quotes belong to the search: the prefixed name has to be a complete JSON string.
    EXPECT_TRUE(text.contains("\"U: Mine\"")) << text;
    EXPECT_TRUE(text.contains("\"U: Warm\"")) << text;
}

TEST_F(GenericEditorPresets, BrokenFactoryFileLeavesTheUserFileAlone)
{
    writeFiles();
    // Well-formed JSON, but a single object where writeFiles puts an array, so it is the shape
    // that is wrong and not the syntax.
    writeText(factoryFile(), "{\"name\": \"Hall\", \"state\": \"00\"}");
    auto const before = userFile().loadFileAsString();
    {
        kormi::dsp::ReverbProcessor reverb;
        auto editor = editorOf(reverb);
        ASSERT_EQ(reverb.getNumPrograms(), 1) << "the user presets are read all the same";
        EXPECT_EQ(reverb.getProgramName(0), "U: Warm");
        // Turning a parameter changes no stored preset, so closing after it must not write either.
        firstFloat(reverb)->setValueNotifyingHost(0.9f);
    }
    // Read after the block has destroyed the editor and then the processor, so a write by either
    // would show.
    EXPECT_EQ(userFile().loadFileAsString(), before);
}
} // namespace generic_editor_test
} // namespace
