#include "EffectTestKit.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace dsp_testing;
using kormi::dsp::EffectProcessor;

namespace
{
// One case per effect: the program table and the state behave alike in all of them.
class EffectFrameTest : public ::testing::TestWithParam<EffectKind>
{
protected:
    /** Writes a factory file whose presets hold the first float parameter at the given
        values, under the given names; answers those values as the effect stores them. */
    std::vector<float> writeFactoryPresets(std::vector<juce::String> const& names)
    {
        auto source = GetParam().make();
        auto* p = firstFloat(*source);
        std::vector<float> values;
        juce::var list;
        for (size_t i = 0; i < names.size(); ++i)
        {
            setValue(p, p->convertFrom0to1(0.2f + 0.25f * (float) i));
            values.push_back(p->get());
            juce::MemoryBlock state;
            source->getStateInformation(state);
            list.append(entry(names[i], state));
        }
        writeText(m_folders.factory().getChildFile(kormi::dsp::Presets::fileNameFor(GetParam().name)),
                  juce::JSON::toString(list));
        return values;
    }

    static juce::MemoryBlock stateOf(EffectProcessor& effect)
    {
        juce::MemoryBlock state;
        effect.getStateInformation(state);
        return state;
    }

    static std::unique_ptr<juce::XmlElement> xmlOf(juce::MemoryBlock const& state)
    {
        return juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
    }

    static juce::MemoryBlock blockOf(juce::XmlElement const& xml)
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary(xml, state);
        return state;
    }

    static void restore(EffectProcessor& effect, juce::MemoryBlock const& state)
    {
        effect.setStateInformation(state.getData(), (int) state.getSize());
    }

    ScopedPresetFolders m_folders;
};
} // namespace

TEST_P(EffectFrameTest, WithoutPresetFilesThereAreNoPrograms)
{
    auto effect = GetParam().make();
    EXPECT_EQ(effect->getName(), juce::String(GetParam().name));
    EXPECT_EQ(effect->getNumPrograms(), 0);
    EXPECT_EQ(effect->getCurrentProgram(), 0);
    EXPECT_EQ(effect->getProgramName(0), "");
    EXPECT_EQ(effect->getProgramName(-1), "");

    auto const state = stateOf(*effect);
    EXPECT_TRUE(juce::String::toHexString(state.getData(), (int) state.getSize(), 0).startsWith("56433221"))
        << "JUCE's binary XML wrapper";
    auto const xml = xmlOf(state);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), GetParam().treeType);
    EXPECT_FALSE(xml->hasAttribute("current_program"));
    EXPECT_GT(xml->getNumChildElements(), 0);
}

TEST_P(EffectFrameTest, StateRestoresParametersAndTheCurrentPreset)
{
    auto const values = writeFactoryPresets({ "One", "Two", "Three" });
    auto effect = GetParam().make();
    ASSERT_EQ(effect->getNumPrograms(), 3);
    EXPECT_EQ(effect->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ(firstFloat(*effect)->get(), values[0]) << "the first preset is applied at construction";
    EXPECT_EQ(effect->getProgramName(1), "Two");

    effect->setCurrentProgram(2);
    EXPECT_FLOAT_EQ(firstFloat(*effect)->get(), values[2]);
    auto const state = stateOf(*effect);
    EXPECT_EQ(xmlOf(state)->getStringAttribute("current_program"), "Three");

    auto fresh = GetParam().make();
    EXPECT_FLOAT_EQ(firstFloat(*fresh)->get(), values[0]);
    restore(*fresh, state);
    EXPECT_FLOAT_EQ(firstFloat(*fresh)->get(), values[2]);
    EXPECT_EQ(fresh->getCurrentProgram(), 2);

    // A parameter moved by hand: the state still says preset 2 until someone clears it,
    // but a restored state never carries a stale name into the live tree.
    fresh->setCurrentProgram(-1);
    EXPECT_FALSE(xmlOf(stateOf(*fresh))->hasAttribute("current_program"));
}

TEST_P(EffectFrameTest, RenamedPresetLeavesNoCurrentProgram)
{
    auto values = writeFactoryPresets({ "One", "Two", "Three" });
    auto effect = GetParam().make();
    effect->setCurrentProgram(2);
    auto const state = stateOf(*effect);

    writeFactoryPresets({ "One", "Two", "Renamed" });
    auto fresh = GetParam().make();
    restore(*fresh, state);
    EXPECT_EQ(fresh->getCurrentProgram(), -1);
    EXPECT_FLOAT_EQ(firstFloat(*fresh)->get(), values[2]) << "the parameters come back all the same";
}

TEST_P(EffectFrameTest, RootNames)
{
    auto const values = writeFactoryPresets({ "One", "Two", "Three" });
    auto effect = GetParam().make();
    effect->setCurrentProgram(2);
    auto xml = xmlOf(stateOf(*effect));

    // The root name in other letter case is the same tree.
    xml->setTagName(GetParam().treeType.toUpperCase());
    auto fresh = GetParam().make();
    restore(*fresh, blockOf(*xml));
    EXPECT_FLOAT_EQ(firstFloat(*fresh)->get(), values[2]);
    EXPECT_EQ(fresh->getCurrentProgram(), 2);
    EXPECT_EQ(xmlOf(stateOf(*fresh))->getTagName(), GetParam().treeType) << "the tree keeps its own type";

    // Another root keeps the parameters but still moves the index.
    xml->setTagName("some_other_params");
    xml->setAttribute("current_program", "Two");
    auto other = GetParam().make();
    restore(*other, blockOf(*xml));
    EXPECT_FLOAT_EQ(firstFloat(*other)->get(), values[0]);
    EXPECT_EQ(other->getCurrentProgram(), 1);

    // Bytes that are no binary XML block change nothing.
    char const junk[] = "not a state";
    other->setStateInformation(junk, (int) sizeof(junk));
    EXPECT_EQ(other->getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ(firstFloat(*other)->get(), values[0]);

    // Nor does a block whose text JUCE's own reader would never finish parsing, ending
    // in a cut UTF-8 sequence with no terminating zero.
    juce::MemoryOutputStream hostile;
    std::string const text = "<S>a<?x?> b</S>\xc3";
    hostile.writeInt(0x21324356);
    hostile.writeInt((int) text.size());
    hostile.write(text.data(), text.size());
    std::vector<char> const exact((char const*) hostile.getData(),
                                  (char const*) hostile.getData() + hostile.getDataSize());
    {
        testing_support::Watchdog watchdog("hostile effect state", 5000);
        other->setStateInformation(exact.data(), (int) exact.size());
    }
    EXPECT_EQ(other->getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ(firstFloat(*other)->get(), values[0]);
}

TEST_P(EffectFrameTest, ProgramIndexOutsideTheList)
{
    auto const values = writeFactoryPresets({ "One", "Two", "Three" });
    auto effect = GetParam().make();
    effect->setCurrentProgram(7);
    EXPECT_EQ(effect->getCurrentProgram(), 7);
    EXPECT_FLOAT_EQ(firstFloat(*effect)->get(), values[0]) << "no parameter changes";
    EXPECT_EQ(effect->getProgramName(7), "");
    EXPECT_FALSE(xmlOf(stateOf(*effect))->hasAttribute("current_program"));
}

TEST_P(EffectFrameTest, DuplicateNamesRestoreTheFirst)
{
    writeFactoryPresets({ "Same", "Same", "Other" });
    auto effect = GetParam().make();
    effect->setCurrentProgram(1);
    auto const state = stateOf(*effect);
    EXPECT_EQ(xmlOf(state)->getStringAttribute("current_program"), "Same");

    auto fresh = GetParam().make();
    restore(*fresh, state);
    EXPECT_EQ(fresh->getCurrentProgram(), 0);
}

TEST_P(EffectFrameTest, StoredStateReadsBackAsWritten)
{
    // The plug-in object stores the program beside the state and sets it before the
    // state, as the instance factory does: without preset files program 0 names no
    // preset, and reading it back must not turn it into -1.
    auto effect = GetParam().make();
    auto const state = stateOf(*effect);
    auto fresh = GetParam().make();
    fresh->setCurrentProgram(effect->getCurrentProgram());
    restore(*fresh, state);
    EXPECT_EQ(fresh->getCurrentProgram(), 0);
    EXPECT_EQ(stateOf(*fresh), state);

    // PARAM values that the parameter cannot take as they stand: the state written
    // afterwards holds the value that plays, and reads back to the same bytes.
    auto const* p = firstFloat(*effect);
    ASSERT_NE(p, nullptr);
    auto const byDefault = p->convertFrom0to1(static_cast<juce::AudioProcessorParameter const*>(p)->getDefaultValue());
    struct Case
    {
        char const* text; ///< nullptr: no value attribute at all
        float plays;
    };
    for (auto const& c :
         { Case { nullptr, byDefault }, Case { "nan", byDefault },
           Case { "", p->getNormalisableRange().snapToLegalValue(0.0f) },
           Case { "words", p->getNormalisableRange().snapToLegalValue(0.0f) }, Case { "1e999", byDefault },
           // JUCE's reader overflows its int exponent on these (found by fuzzing).
           Case { "1e99999999999", byDefault },
           Case { "-5e-99999999999", p->getNormalisableRange().snapToLegalValue(0.0f) } })
    {
        auto xml = xmlOf(state);
        juce::XmlElement* param = nullptr;
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute("id") == p->paramID)
                param = child;
        ASSERT_NE(param, nullptr);
        param->removeAttribute("value");
        if (c.text != nullptr)
            param->setAttribute("value", c.text);

        // A reader left as it was built, and one whose value was moved before.
        for (bool moved : { false, true })
        {
            auto const what = std::string(c.text != nullptr ? c.text : "(none)") + (moved ? ", moved" : ", fresh");
            auto reader = GetParam().make();
            if (moved)
                setValue(firstFloat(*reader),
                         p->getNormalisableRange().snapToLegalValue(
                             0.5f * (p->getNormalisableRange().start + p->getNormalisableRange().end)));
            restore(*reader, blockOf(*xml));
            auto const* played = firstFloat(*reader);
            EXPECT_TRUE(std::isfinite(played->get())) << what;
            EXPECT_FLOAT_EQ(played->get(), c.plays) << what;

            auto const written = stateOf(*reader);
            auto const writtenXml = xmlOf(written);
            auto* writtenParam = writtenXml->getChildByAttribute("id", p->paramID);
            ASSERT_NE(writtenParam, nullptr);
            EXPECT_TRUE(writtenParam->hasAttribute("value")) << what;
            EXPECT_FLOAT_EQ((float) writtenParam->getDoubleAttribute("value", -12345.0), played->get())
                << "the value that plays is written, " << what;

            auto again = GetParam().make();
            restore(*again, written);
            EXPECT_EQ(stateOf(*again), written) << what;
        }
    }
}

TEST_P(EffectFrameTest, AValueNamedTwiceOrATextElementReadsBackAsWritten)
{
    // JUCE's reader keeps an attribute written twice in one element, and a tree made
    // from it read one value and wrote the other (found by fuzzing): the first plays,
    // as XmlElement reads it, and what is written reads back to the same bytes. Text
    // between the elements, which a tree cannot hold, is left out.
    auto effect = GetParam().make();
    auto const* p = firstFloat(*effect);
    ASSERT_NE(p, nullptr);
    auto const range = p->getNormalisableRange();
    auto const first = range.snapToLegalValue(range.start + 0.25f * (range.end - range.start));
    auto const second = range.end;

    auto xml = xmlOf(stateOf(*effect));
    auto* param = xml->getChildByAttribute("id", p->paramID);
    ASSERT_NE(param, nullptr);
    param->setAttribute("value", "@first@");
    xml->addTextElement("stray text");
    auto const text = xml->toString(juce::XmlElement::TextFormat().singleLine())
                          .replace("value=\"@first@\"",
                                   "value=\"" + juce::String(first) + "\" value=\"" + juce::String(second) + "\"");
    ASSERT_TRUE(text.contains(juce::String(second) + "\"")) << text;
    juce::MemoryOutputStream block;
    block.writeInt(0x21324356);
    block.writeInt((int) text.getNumBytesAsUTF8() + 1);
    block << text;
    block.writeByte(0);

    auto reader = GetParam().make();
    restore(*reader, block.getMemoryBlock());
    EXPECT_FLOAT_EQ(firstFloat(*reader)->get(), first);
    auto const written = stateOf(*reader);
    auto again = GetParam().make();
    restore(*again, written);
    EXPECT_EQ(stateOf(*again), written);
    EXPECT_FLOAT_EQ(firstFloat(*again)->get(), first);
}

TEST_P(EffectFrameTest, BusLayouts)
{
    auto effect = GetParam().make();
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    for (auto const& c :
         { Case { Set::stereo(), Set::stereo(), true }, Case { Set::stereo(), Set::mono(), true },
           Case { Set::mono(), Set::stereo(), true }, Case { Set::stereo(), Set::create5point1(), false },
           Case { Set::stereo(), Set::disabled(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(effect->isBusesLayoutSupported(layout), c.accepted) << c.output.getDescription();
    }
    juce::AudioProcessor::BusesLayout none;
    EXPECT_FALSE(effect->isBusesLayoutSupported(none)) << "no output bus at all";

    EXPECT_EQ(effect->getBus(true, 0)->getName(), "Stereo");
    EXPECT_EQ(effect->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(effect->getTotalNumOutputChannels(), 2);
}

INSTANTIATE_TEST_SUITE_P(AllEffects, EffectFrameTest, ::testing::ValuesIn(allEffects()),
                         [](auto const& test) { return test.param.name; });
