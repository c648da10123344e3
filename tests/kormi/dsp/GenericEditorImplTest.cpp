/*
 * Checks what each effect tells a generic editor: its size, parameter groups, linked left and
 * right pairs, and parameters by internal index. A table holds the expected answers, and one loop
 * puts the same questions to every effect in it. A second test installs the editors, then opens
 * and closes one over each effect.
 */
#include "EffectTestKit.h"
#include "kormi/ui/dsp/EffectEditors.h"
#include "kormi/ui/dsp/GenericEditor.h"

#include <gtest/gtest.h>

using namespace dsp_testing;
using kormi::dsp::GenericEditor;

namespace
{
/** The groups in the order the parameters first name them, with their control counts. */
std::vector<std::pair<juce::String, int>> groupsOf(kormi::dsp::EffectProcessor& effect)
{
    // A vector rather than a map, because the order of first appearance is part of what is
    // compared.
    std::vector<std::pair<juce::String, int>> groups;
    for (auto* p : effect.getParameters())
    {
        auto const group = effect.getParameterGroup(p);
        auto const kind = effect.getParameterComponent(p);
        // The control kinds form a range from kindKnob to kindList. A parameter of a kind outside
        // it still creates its group but does not add to the count.
        bool const control = kind >= GenericEditor::kindKnob && kind <= GenericEditor::kindList;
        auto found = std::find_if(groups.begin(), groups.end(), [&](auto const& g) { return g.first == group; });
        if (found == groups.end())
            groups.emplace_back(group, control ? 1 : 0);
        else if (control)
            ++found->second;
    }
    return groups;
}
} // namespace

TEST(GenericEditorImplTest, EachEffectsAnswers)
{
    // Has to come before the cases, since their effects are built together with the table.
    ScopedPresetFolders folders;
    using Groups = std::vector<std::pair<juce::String, int>>;
    using Pairs = std::vector<std::pair<unsigned, unsigned>>;
    struct Case
    {
        std::unique_ptr<kormi::dsp::EffectProcessor> effect;
        int width, height;
        Groups groups;
        // Read against the ids beside them, the chorus pair 0, 4 is rate_l with rate_r, and the
        // delay pair 0, 2 is time_l with time_r.
        Pairs pairs;
        // Left empty for an effect that answers null to an internal index.
        std::vector<char const*> internal; ///< ids by internal index
    };
    Case cases[] = {
        { std::make_unique<kormi::dsp::ReverbProcessor>(),
          570,
          192,
          Groups { { "ATTRIBUTES", 4 }, { "OUTPUT", 2 } },
          {},
          {} },
        { std::make_unique<kormi::dsp::ChorusProcessor>(),
          483,
          380,
          Groups { { "ATTRIBUTES (L)", 4 }, { "OUTPUT", 1 }, { "ATTRIBUTES (R)", 4 } },
          Pairs { { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } },
          { "rate_l", "depth_l", "cetre_delay_l", "feedback_l", "rate_r", "depth_r", "cetre_delay_r", "feedback_r",
            "mix", "link_channels" } },
        { std::make_unique<kormi::dsp::DelayProcessor>(),
          310,
          380,
          Groups { { "ATTRIBUTES (L)", 2 }, { "OUTPUT", 1 }, { "ATTRIBUTES (R)", 2 } },
          Pairs { { 0, 2 }, { 1, 3 } },
          { "time_l", "feedback_l", "time_r", "feedback_r", "mix", "link_channels" } },
        { std::make_unique<kormi::dsp::CompressorProcessor>(),
          483,
          193,
          Groups { { "ATTRIBUTES", 4 }, { "OUTPUT", 1 } },
          {},
          { "threshold", "ratio", "attack", "release", "makeup" } },
        { std::make_unique<kormi::dsp::EqProcessor>(),
          848,
          725,
          Groups {
              { "Band 1", 5 }, { "Band 2", 5 }, { "Band 3", 5 }, { "Band 4", 5 }, { "Band 5", 5 }, { "Band 6", 5 } },
          {},
          {} },
    };
    for (auto& c : cases)
    {
        auto& effect = *c.effect;
        auto const name = effect.getName();
        int width = 0, height = 0;
        effect.getEditorSize(width, height);
        EXPECT_EQ(width, c.width) << name;
        EXPECT_EQ(height, c.height) << name;
        EXPECT_EQ(groupsOf(effect), c.groups) << name;
        // The store must be the same object whether it is reached through the effect or through
        // its GenericEditor::Impl base.
        EXPECT_EQ(&effect.presets(), &static_cast<GenericEditor::Impl&>(effect).presets());
        EXPECT_EQ(&effect.getValueTreeState().processor, &effect);
        EXPECT_EQ(effect.getAdditionalGroupPadding(), name == "EQ" ? 20 : 0) << name;

        // Pairs are appended, whether or not the link is on.
        Pairs pairs { { 9, 9 } };
        juce::AudioParameterBool* link = nullptr;
        effect.getLinkedParameters(pairs, &link);
        Pairs expected { { 9, 9 } };
        expected.insert(expected.end(), c.pairs.begin(), c.pairs.end());
        EXPECT_EQ(pairs, expected) << name;
        // An effect without pairs leaves the pointer null; the others hand out their link switch.
        EXPECT_EQ(link, c.pairs.empty() ? nullptr : parameter(effect, "link_channels")) << name;
        if (link != nullptr)
        {
            // The first call ran with the link as the effect sets it up. Switching it on and
            // asking again with an empty list must give the same pairs.
            setValue(link, 1.0f);
            Pairs linked;
            effect.getLinkedParameters(linked, &link);
            EXPECT_EQ(linked, c.pairs) << name;
        }

        // Compares parameter pointers, so the ids must match the effect's own spelling,
        // cetre_delay_l included: parameter() returns null for an id that does not exist.
        for (size_t i = 0; i < c.internal.size(); ++i)
            EXPECT_EQ(effect.getParameterByInternalEnum((unsigned) i), parameter(effect, c.internal[i]))
                << name << " " << i;
        if (c.internal.empty())
        {
            EXPECT_EQ(effect.getParameterByInternalEnum(0), nullptr) << name;
        }

        EXPECT_TRUE(effect.hasEditor());
        EXPECT_EQ(effect.getTailLengthSeconds(), 0.0);
        EXPECT_FALSE(effect.acceptsMidi() || effect.producesMidi() || effect.isMidiEffect());
    }
}

TEST(GenericEditorImplTest, EditorOpensOverTheEffect)
{
    ScopedPresetFolders folders;
    // Called before the first createEditorIfNeeded, so that the effects have editors to create.
    kormi::dsp::installEffectEditors();
    for (auto const& kind : allEffects())
    {
        auto effect = kind.make();
        // Declared after the effect, so it is also destroyed first if the ASSERT below returns
        // early; an editor refers to its processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor(effect->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr) << kind.name;
        EXPECT_EQ(editor->getAudioProcessor(), effect.get());
        // JUCE's editor destructor asserts that the processor no longer counts it as the active
        // editor, so the processor is told before the editor is freed.
        effect->editorBeingDeleted(editor.get());
        editor.reset();
    }
}
