#pragma once

#include "kormi/dsp/ButtonAttachment.h"
#include "vxc/ui/LabeledSlider.h"
#include "vxc/ui/Meter.h"
#include "vxc/ui/SCLookAndFeel.h"

#include <array>
#include <memory>

class VexaCompressorProcessor;

/*  The Vexa compressor's editor: eight titled knobs (attack, release, input, threshold,
    makeup, mix, knee, ratio) around a gain-reduction meter, with the Auto-Attack and
    Auto-Release switches above the meter; a knob is disabled while its Auto switch is
    on. A 16 ms timer moves the needle from the level the processor publishes (an
    atomic load; the needle repaints only when the level changed). Fixed size 460 × 360.
    Its look follows the processor's build. Message thread only.
*/
class VexaCompressorEditor : public juce::AudioProcessorEditor, public juce::Button::Listener, public juce::Timer
{
public:
    /** The knobs in declaration order. */
    enum Knob : int
    {
        inputKnob,
        makeupKnob,
        thresholdKnob,
        ratioKnob,
        kneeKnob,
        attackKnob,
        releaseKnob,
        mixKnob,
        numKnobs
    };

    struct KnobInfo
    {
        char const* parameterId;
        char const* title;
        int row, column; ///< grid cell, from 1
    };
    static std::array<KnobInfo, numKnobs> const knobInfos;

    static constexpr int editorWidth = 460;
    static constexpr int editorHeight = 360;
    static constexpr int timerPeriodMs = 16;

    /** Makes the compressor's createEditor give this editor (idempotent; message thread). */
    static void install();

    VexaCompressorEditor(VexaCompressorProcessor& owner, juce::AudioProcessorValueTreeState& parameters);
    ~VexaCompressorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;

    /** The sampler's compressor: no background, no value boxes, plain knobs, no row gap. */
    bool plugin() const;

    VexaCompressorProcessor& m_processor;
    juce::AudioProcessorValueTreeState& m_parameters;
    vxc::SCLookAndFeel m_lookAndFeel;
    vxc::Meter m_meter;
    std::array<vxc::LabeledSlider, numKnobs> m_knobs;
    juce::TextButton m_autoAttack;
    juce::TextButton m_autoRelease;
    std::unique_ptr<kormi::dsp::ButtonAttachment> m_autoAttackAttachment;
    std::unique_ptr<kormi::dsp::ButtonAttachment> m_autoReleaseAttachment;
};
