#include "kormi/ui/InstrumentChangeComponent.h"
#include "kormi/ui/uidef.h"

namespace kormi::ui
{
namespace
{
namespace instrument_change
{
constexpr char const* LABEL_TEXTS[] = { "MSB: ", "LSB: ", "Program: " };
constexpr int LABEL_JUSTIFICATION = 34; // right, vertically centred
} // namespace instrument_change
} // namespace

InstrumentChangeComponent::InstrumentChangeComponent(kormi::midi::InstrumentChange const& change, Prms const& prms)
    : m_change(change), m_prms(prms)
{
    int const values[] = { change.m_msb, change.m_lsb, change.m_program };
    for (size_t i = 0; i < m_sliders.size(); ++i)
    {
        auto& label = m_labels[i];
        auto& slider = m_sliders[i];
        addAndMakeVisible(label);
        addAndMakeVisible(slider);
        label.setText(instrument_change::LABEL_TEXTS[i], juce::dontSendNotification);
        label.setJustificationType(juce::Justification(instrument_change::LABEL_JUSTIFICATION));
        label.attachToComponent(&slider, true);
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, slider.getTextBoxWidth(), slider.getTextBoxHeight());
        slider.setRange(0.0, 127.0, 1.0);
        slider.setValue(values[i], juce::sendNotificationAsync);
        slider.addListener(this);
        slider.setColour(juce::Slider::trackColourId, juce::Colours::greenyellow);
        slider.setValue(values[i], juce::dontSendNotification);
    }
    if (prms.m_width != 0 && prms.m_height != 0)
        setSize(prms.m_width, prms.m_height);
}

InstrumentChangeComponent::~InstrumentChangeComponent()
{
    for (auto& slider : m_sliders)
        slider.removeListener(this);
}

int* InstrumentChangeComponent::fieldOf(juce::Slider const* slider)
{
    if (slider == &m_sliders[0])
        return &m_change.m_msb;
    if (slider == &m_sliders[1])
        return &m_change.m_lsb;
    if (slider == &m_sliders[2])
        return &m_change.m_program;
    return nullptr;
}

void InstrumentChangeComponent::sliderValueChanged(juce::Slider* slider)
{
    if (auto* field = fieldOf(slider))
        *field = (int) slider->getValue();
    if (m_callback)
        m_callback(m_change);
}

void InstrumentChangeComponent::paint(juce::Graphics& g)
{
    if (m_prms.m_noBackground)
        return;
    g.setColour(Constants::Color::BACKGROUND_WINDOW);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), CORNER);
}

void InstrumentChangeComponent::resized()
{
    int const m = m_prms.m_margin;
    auto area = m != 0
                    ? juce::Rectangle<int>(m, m, juce::jmax(getWidth() - 2 * m, 0), juce::jmax(getHeight() - 2 * m, 0))
                    : getLocalBounds();
    int const labels = juce::jmin(area.getWidth(), juce::jmax(0, m_prms.m_labelWidth));
    int offset = 0;
    for (auto& slider : m_sliders)
    {
        int const top = juce::jmin(offset, area.getHeight());
        slider.setBounds(area.getX() + labels, area.getY() + top, area.getWidth() - labels,
                         juce::jmin(SLIDER_HEIGHT, area.getHeight() - top));
        offset += ROW_STEP;
    }
}
} // namespace kormi::ui
