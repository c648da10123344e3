/*
 * Moves an effect's parameters between its live tree, the host's binary state block and the
 * presets. Saving copies the tree, writes in the values the parameters play and adds the current
 * preset's name. Restoring parses the block, repairs the stored tree, swaps it in and then looks
 * the preset up by name. Choosing a program takes the same restore path, so a preset is applied
 * just like a saved state. A derived constructor must have its parameters and listeners ready
 * before loadPresets, because that call pushes the first preset's values into them.
 */
#include "kormi/dsp/EffectProcessor.h"

#include "kormi/Strings.h"
#include "kormi/XmlHelpers.h"

#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kormi::dsp
{
EffectProcessor::EffectProcessor(juce::String name, juce::Identifier const& treeType,
                                 juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Stereo", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      m_tree(*this, nullptr, treeType, std::move(layout)), m_name(std::move(name))
{
    // The tree starts its timer while it is being constructed, so the stop has to come after the
    // member exists.
    stopTreeFlushTimer(m_tree);
}

void stopTreeFlushTimer(juce::AudioProcessorValueTreeState& tree)
{
    // The timer is a private base of JUCE's tree; only an explicit cast names it.
    ((juce::Timer&) tree).stopTimer();
}

void EffectProcessor::loadPresets()
{
    m_presets.m_current = -1;
    m_presets.initialise(this);
    setCurrentProgram(0);
}

juce::AudioParameterFloat* EffectProcessor::floatParameter(juce::StringRef id) const
{
    // The cast gives null for an unknown id and for a parameter of another kind. The assertion
    // reports this in debug builds only; a release build hands the null on to the caller.
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(m_tree.getParameter(id));
    jassert(parameter != nullptr);
    return parameter;
}

juce::AudioProcessorEditor* EffectProcessor::createEditor()
{
    return m_editorFactory_S ? m_editorFactory_S(*this) : nullptr;
}

int EffectProcessor::getNumPrograms()
{
    return m_presets.size();
}

int EffectProcessor::getCurrentProgram()
{
    return m_presets.m_current;
}

void EffectProcessor::setCurrentProgram(int index)
{
    if (auto* preset = m_presets.at(index))
        setStateInformation(preset->state.getData(), (int) preset->state.getSize());
    // Must follow the restore, which picks the current preset by name. If presets 1 and 3 share a
    // name, choosing 3 makes the restore settle on 1, and this line puts 3 back.
    m_presets.m_current = index;
}

const juce::String EffectProcessor::getProgramName(int index)
{
    auto* preset = m_presets.at(index);
    return preset != nullptr ? preset->name : juce::String();
}

namespace
{
const juce::Identifier paramType("PARAM");
const juce::Identifier paramId("id");
const juce::Identifier paramValue("value");

void dropTextElements(juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        dropTextElements(*child);
}

/** Keeps the first of the properties that share a name, in this node and below. */
void keepFirstOfEachName(juce::ValueTree node)
{
    // JUCE pools identifier names, so equal names share one address and comparing pointers is
    // enough.
    std::unordered_set<juce::String::CharPointerType::CharType const*> seen;
    std::vector<std::pair<juce::Identifier, juce::var>> kept;
    bool repeated = false;
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        auto const name = node.getPropertyName(i);
        if (seen.insert(name.getCharPointer().getAddress()).second)
            kept.emplace_back(name, node.getProperty(name));
        else
            repeated = true;
    }
    if (repeated)
    {
        // Removing by name would take out the first match, which is the one to keep, so the whole
        // set is rebuilt from the kept pairs. Stored value="1" value="2" becomes value="1".
        node.removeAllProperties(nullptr);
        for (auto const& [name, value] : kept)
            node.setProperty(name, value, nullptr);
    }
    for (auto child : node)
        keepFirstOfEachName(child);
}
} // namespace

juce::ValueTree readStoredTree(juce::Identifier const& type, juce::XmlElement& stored)
{
    if (!stored.getTagName().equalsIgnoreCase(type.toString()))
        return {};
    dropTextElements(stored);
    juce::ValueTree tree(type);
    tree.copyPropertiesAndChildrenFrom(juce::ValueTree::fromXml(stored), nullptr);
    keepFirstOfEachName(tree);
    // A ValueTree is a handle to shared data, so changing the loop's copy of a child changes the
    // tree itself.
    for (auto child : tree)
    {
        if (!child.hasType(paramType) || !child.hasProperty(paramValue))
            continue;
        // Stored text is read here once, without JUCE's exponent overflow, and the tree
        // keeps the number: the parameters then never read the text themselves.
        auto const storedValue = child.getProperty(paramValue);
        auto const value =
            storedValue.isString() ? kormi::toDouble(storedValue.toString()) : static_cast<double>(storedValue);
        // The test is made on the float because parameters hold floats: 1e39 is finite as a double
        // but infinite as a float, so it is removed too.
        if (!std::isfinite(static_cast<float>(value)))
            child.removeProperty(paramValue, nullptr);
        else if (storedValue.isString())
            child.setProperty(paramValue, value, nullptr);
    }
    return tree;
}

void writePlayedValues(juce::ValueTree& state, juce::AudioProcessorValueTreeState const& tree)
{
    // Children whose id matches no parameter keep their stored value. For the others the
    // normalised 0 to 1 value is turned back into the parameter's own units, which is the form the
    // tree stores.
    for (auto child : state)
        if (child.hasType(paramType))
            if (auto* parameter = tree.getParameter(child.getProperty(paramId).toString()))
                child.setProperty(paramValue, parameter->convertFrom0to1(parameter->getValue()), nullptr);
}

void EffectProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = m_tree.copyState();
    state.removeProperty(currentProgramAttribute, nullptr);
    writePlayedValues(state, m_tree);
    auto xml = state.createXml();
    if (xml == nullptr)
        return;
    if (auto* preset = m_presets.at(m_presets.m_current); preset != nullptr && preset->name.isNotEmpty())
        xml->setAttribute(currentProgramAttribute, preset->name);
    copyXmlToBinary(*xml, destData);
}

void EffectProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // A negative size would become a huge one when cast to size_t, so it is raised to zero first.
    auto const xml = kormi::parseBinaryXml(data, (size_t) std::max(0, sizeInBytes));
    if (xml == nullptr)
        return;

    if (auto restored = readStoredTree(m_tree.state.getType(), *xml); restored.isValid())
    {
        // The preset name stays out of the live tree: getStateInformation writes it afresh.
        restored.removeProperty(currentProgramAttribute, nullptr);
        m_tree.replaceState(restored);
    }

    // Read from the XML, since the property has just been taken off the restored tree. With three
    // presets and index 2 current, an unknown name gives −1; with no presets and index 0 current,
    // the index stays 0.
    auto const name = xml->getStringAttribute(currentProgramAttribute);
    int found = -1;
    for (int i = 0; i < m_presets.size(); ++i)
    {
        if (m_presets.at(i)->name == name)
        {
            found = i;
            break;
        }
    }
    // An index outside the list already names no preset (a fresh effect without preset
    // files stands at 0): a state that names none leaves it as it was written.
    if (found >= 0 || m_presets.at(m_presets.m_current) != nullptr)
        m_presets.m_current = found;
}

bool EffectProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Only the main output decides; the input layout is not looked at.
    auto const output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

juce::AudioParameterFloatAttributes floatAttributes(std::function<juce::String(float)> toText,
                                                    std::function<float(juce::String const&)> fromText)
{
    // The int that JUCE passes is a maximum text length, which is ignored here, so toText must
    // keep its results short by itself.
    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
        [toText = std::move(toText)](float value, int) { return toText(value); });
    // Without a function the attribute stays unset and JUCE's own number parsing reads typed text.
    if (fromText)
        attributes = attributes.withValueFromStringFunction(std::move(fromText));
    return attributes;
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter(juce::String const& id, juce::String const& name,
                                                              float min, float max, float step, float defaultValue,
                                                              juce::AudioParameterFloatAttributes const& attributes)
{
    // The range snaps values to whole steps counted from min: with −24, 24 and 0.1, a value of
    // 3.14 becomes 3.1.
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID(id, 1), name, juce::NormalisableRange<float>(min, max, step), defaultValue, attributes);
}
} // namespace kormi::dsp
