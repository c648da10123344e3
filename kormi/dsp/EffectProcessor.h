#pragma once

#include "kormi/dsp/EditorDescription.h"
#include "kormi/dsp/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kormi::dsp
{
/*  Stored parameter trees (a root holding one PARAM child, "id" and "value", per
    parameter), as the built-in effects read and write them:
    - readStoredTree makes the tree of a stored state, of type `type` whatever the
      letter case of the stored root (an invalid tree when the root is another). Text
      elements, which a tree cannot hold, are left out; an attribute named twice in one
      element (JUCE's reader keeps both, and the tree then reads one and writes the
      other) keeps its first value, as XmlElement reads it; values that read as no
      finite number are removed, so those parameters take their defaults rather than a
      value nothing can play;
    - writePlayedValues sets every PARAM child of a parameter of the tree to the value
      the parameter plays: a stored text it could not take as it stood (no value, a
      word) is written back as what was played.
*/
juce::ValueTree readStoredTree(juce::Identifier const& type, juce::XmlElement& stored);
void writePlayedValues(juce::ValueTree& state, juce::AudioProcessorValueTreeState const& tree);

/*  Stops the timer by which a parameter tree copies its parameters' values into its
    value tree (ten times a second and more, forever, on the message thread). For a
    processor that reads its tree only through copyState(), which copies them first,
    and whose parameter listeners hear of changes at once: the copy is then never late.
*/
void stopTreeFlushTimer(juce::AudioProcessorValueTreeState& tree);

/*  The frame shared by the built-in effects that the generic editor shows: an audio
    processor whose parameters live in a parameter tree, whose programs are the presets
    of its store, and whose state is the tree as XML (JUCE's binary XML wrapper) with the
    root attribute "current_program" naming the current preset.

    Buses: input "Stereo" and output "Output", both stereo; a mono or stereo main output
    is accepted. Program and state operations run on the calling thread (message thread
    or the host's); processBlock reads the parameters' atomic values. A derived effect
    builds its parameters, sets up its DSP and ends its constructor with loadPresets().
*/
class EffectProcessor : public juce::AudioProcessor, public EditorDescription
{
public:
    /** The root attribute naming the current preset in a saved state. */
    static constexpr char const* currentProgramAttribute = "current_program";

    const juce::String getName() const override { return m_name; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    /*  Makes the editor over an effect (the generic editor, or an effect's own): the
        views set it at start-up (installEffectEditors, kormi/ui/dsp/EffectEditors.h).
        Until then createEditor gives none. Message thread. */
    static inline std::function<juce::AudioProcessorEditor*(EffectProcessor&)> m_editorFactory_S;

    bool hasEditor() const override { return true; }
    /** The views' editor over this effect (message thread); null without a factory. */
    juce::AudioProcessorEditor* createEditor() override;

    /** The number of presets; 0 when there are none. */
    int getNumPrograms() override;
    /** The current preset index; −1 for none, and may lie outside the list. */
    int getCurrentProgram() override;
    /** Applies the preset at index when there is one, then makes index current
        whatever it is. */
    void setCurrentProgram(int index) override;
    /** The stored name, or empty outside the list. */
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    /** Writes every parameter with the value it plays, and "current_program" when
        the current index names a preset with a name. */
    void getStateInformation(juce::MemoryBlock& destData) override;
    /** Replaces the parameters when the root is named after the tree's type (any
        letter case; a stored value that is no finite number gives the default), and
        in every case makes current the first preset named by "current_program" (−1
        when none; an index outside the list stays when the state names no preset).
        Data that is not a binary XML block is ignored. */
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    Presets& presets() override { return m_presets; }
    juce::AudioProcessorValueTreeState& getValueTreeState() override { return m_tree; }

protected:
    EffectProcessor(juce::String name, juce::Identifier const& treeType,
                    juce::AudioProcessorValueTreeState::ParameterLayout layout);

    /** Loads the presets and applies the first one (index 0 becomes current even when
        there is none). The last step of every effect's constructor. */
    void loadPresets();

    /** The float parameter of that id in the tree. */
    juce::AudioParameterFloat* floatParameter(juce::StringRef id) const;

    juce::AudioProcessorValueTreeState m_tree;

private:
    juce::String const m_name;
    Presets m_presets;
};

/** Float-parameter attributes of the built-in effects: no label, the given value text
    and, when one is given, text-to-value function. */
juce::AudioParameterFloatAttributes floatAttributes(std::function<juce::String(float)> toText,
                                                    std::function<float(juce::String const&)> fromText = nullptr);

/** A float parameter with version 1 and a linear range of that step. */
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter(juce::String const& id, juce::String const& name,
                                                              float min, float max, float step, float defaultValue,
                                                              juce::AudioParameterFloatAttributes const& attributes);
} // namespace kormi::dsp
