#pragma once

#include "../PluginKit.h"

#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/zsf.h"
#include "vxc/ui/VexaCompressorEditor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ombrix_testing
{
/** The power of x at frequency f for a rate of 48 kHz (Goertzel). */
inline double powerAt(std::vector<float> const& x, double f)
{
    double const w = 2.0 * juce::MathConstants<double>::pi * f / 48000.0, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        double const s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

/*  A processor with the editor window of the plug-in: the zoom starts unset, as in a
    fresh process, and is put back afterwards. The compressors show their editor, as the
    plug-in's entry point has them do (ui::registerEditorFactory). */
class EditorFixture : public PluginFixture
{
protected:
    EditorFixture()
    {
        resetZoom();
        VexaCompressorEditor::install();
    }
    ~EditorFixture() override
    {
        editor.reset();
        resetZoom();
    }

    static void resetZoom()
    {
        kormi::ui::zsf::m_user.reset();
        kormi::ui::zsf::m_forced.reset();
        kormi::ui::zsf::m_multiplier.reset();
    }

    ombrix::ui::PluginEditor& openEditor()
    {
        ombrix::ui::editorSkin();
        editor = std::make_unique<ombrix::ui::PluginEditor>(*processor);
        return *editor;
    }

    /** A prepared processor playing an instrument of layers over a constant WAV. */
    std::shared_ptr<ombrix::Instrument> playInstrument(int layers = 2, int polyphony = 4)
    {
        processor->prepareToPlay(48000.0, 512);
        auto instrument = makeInstrument(constantWav(), layers, polyphony);
        processor->setInstrument(instrument);
        return instrument;
    }

    /** The RMS of channel 0 over the blocks after a note's first, then the note
        released and let ring out for as many blocks. */
    double rmsOf(int note = 60, int velocity = 100, int blocks = 4)
    {
        block({ { 0, juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity) } });
        double sum = 0.0;
        int n = 0;
        for (int b = 0; b < blocks; ++b)
        {
            auto const buffer = block();
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
                sum += (double) buffer.getSample(0, i) * buffer.getSample(0, i);
        }
        block({ { 0, juce::MidiMessage::noteOff(1, note) } });
        for (int b = 0; b < blocks; ++b)
            block();
        return std::sqrt(sum / std::max(n, 1));
    }

    /** Channel 0 of blocks blocks after a note's first, then the note released and
        let ring out for 8 blocks. */
    std::vector<float> renderNote(int note = 60, int blocks = 16)
    {
        std::vector<float> out;
        block({ { 0, juce::MidiMessage::noteOn(1, note, (juce::uint8) 100) } });
        for (int b = 0; b < blocks; ++b)
        {
            auto const buffer = block();
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
        }
        block({ { 0, juce::MidiMessage::noteOff(1, note) } });
        for (int b = 0; b < 8; ++b)
            block();
        return out;
    }

    std::unique_ptr<ombrix::ui::PluginEditor> editor;
};
} // namespace ombrix_testing
