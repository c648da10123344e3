/*
 * Stacks a cached scale and a moving needle on the same bounds and gives both the same mode, range
 * and angles, so that the needle points at the tick of its value.
 */
#include "vxc/ui/Meter.h"

namespace vxc
{
Meter::Meter(SCLookAndFeel& look) : m_background(look), m_needle(look)
{
    m_background.setBufferedToImage(true);
    m_background.m_step = 1;
    for (MeterScale* layer : { (MeterScale*) &m_background, (MeterScale*) &m_needle })
    {
        // The angles run from 300° to 420°, which is 60° left to 60° right of straight up.
        layer->m_startAngle = m_startAngle;
        layer->m_endAngle = m_endAngle;
    }
    setMode(gainReduction);

    addAndMakeVisible(m_modeSelector);
    m_modeSelector.addItem("Input", input);
    m_modeSelector.addItem("Output", output);
    m_modeSelector.addItem("Gain Reduction", gainReduction);
    m_modeSelector.setJustificationType(juce::Justification::centred);
    // The notice arrives later from the message loop, when onChange is already set, so setMode(3)
    // simply runs again.
    m_modeSelector.setSelectedId(gainReduction, juce::sendNotificationAsync);
    m_modeSelector.onChange = [this] { setMode(m_modeSelector.getSelectedId()); };

    addAndMakeVisible(m_background);
    // Added after the background so that it is drawn on top.
    addAndMakeVisible(m_needle);
}

void Meter::setMode(int mode)
{
    for (MeterScale* layer : { (MeterScale*) &m_background, (MeterScale*) &m_needle })
    {
        layer->m_mode = mode;
        layer->m_minValue = mode == gainReduction ? -30 : -50;
        layer->repaint();
    }
    m_mode = mode;
}

void Meter::resized()
{
    m_background.setBounds(getLocalBounds());
    m_needle.setBounds(getLocalBounds());
}
} // namespace vxc
