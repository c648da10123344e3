#pragma once

#include "kormi/dsp/EqProcessor.h"
#include "kormi/ui/dsp/GenericEditor.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace kormi::dsp
{
/*  The equaliser's editor: the generic editor's six band groups and preset list, under
    a response graph. The graph draws the bands' combined magnitude over a logarithmic
    axis (20 Hz to 20 kHz, ±24 dB) and carries one handle per band: drag it for
    frequency and gain, turn the wheel over it for Q, double-click it to reset frequency
    and gain, release the right button over it for a menu of on/off and filter kind.
    A band's controls are enabled by its switch and kind. Message thread; a parameter
    change from another thread is carried over to it before the view reacts.
*/
class EqEditor : public GenericEditor
{
public:
    class Graph : public juce::Component
    {
    public:
        static constexpr int numPoints = 600;
        static constexpr int pointsPerOctave = 60;
        static constexpr double lowestFrequency = 20.0;
        /** The rate the curve is drawn at while the processor knows none (no device), Hz. */
        static constexpr double nominalRate = 48000.0;
        /** The thin vertical grid lines, Hz. */
        static constexpr std::array<double, 27> freqsB { 20,   30,   40,   50,   60,   70,   80,    90,    200,
                                                         300,  400,  500,  600,  700,  800,  900,   2000,  3000,
                                                         4000, 5000, 6000, 7000, 8000, 9000, 10000, 14000, 18000 };

        class XYPad : public juce::Component
        {
        public:
            /*  One band's handle: its centre follows the band's frequency (x) and
                gain (y) through two parameter attachments. */
            class XYPadHandle
            {
            public:
                XYPadHandle(XYPad* pad, EqProcessor::Band const& band);

                /** Filter kind, a rule, then frequency, gain and Q in their value texts. */
                juce::String getTooltipString() const;
                /** Recomputes the centre from the parameters and repaints the pad. */
                void prmChangedCallback(float);

                XYPad* m_pPad;
                float m_x = 0.0f, m_y = 0.0f;
                juce::AudioParameterChoice* m_pFilter;
                juce::AudioParameterFloat* m_pFrequency;
                juce::AudioParameterFloat* m_pDecibels;
                juce::AudioParameterFloat* m_pQuality;
                juce::AudioParameterBool* m_pOn;
                std::unique_ptr<juce::ParameterAttachment> m_frequencyAttachment;
                std::unique_ptr<juce::ParameterAttachment> m_decibelsAttachment;
            };

            explicit XYPad(EqProcessor& processor);
            ~XYPad() override;

            void mouseMove(juce::MouseEvent const& e) override;
            void mouseDown(juce::MouseEvent const& e) override;
            void mouseDrag(juce::MouseEvent const& e) override;
            void mouseUp(juce::MouseEvent const& e) override;
            void mouseDoubleClick(juce::MouseEvent const& e) override;
            void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override;
            void paint(juce::Graphics& g) override;
            void resized() override;

            /** Handle radius, and the hovered handle's, before zoom. */
            static constexpr float handleRadius = 5.0f;
            static constexpr float hoveredRadius = 7.5f;

            std::vector<std::unique_ptr<XYPadHandle>> m_handles;
            XYPadHandle* m_pHovered = nullptr;

        private:
            void showTip(juce::Point<int> at, int holdMs);
            void showBandMenu(XYPadHandle& handle);

            juce::Path m_circles;
            std::optional<juce::Point<int>> m_tooltipPosition;
        };

        /*  Colours and bypassed state given by an enclosing component (the sampler's EQ
            editor implements it); without one the graph keeps the toolkit's palette. */
        class IPalette
        {
        public:
            enum Role
            {
                background,
                backgroundDisabled,
                curve,
                curveDisabled,
                padEnabled,
                padDisabled,
                padHighlighted
            };
            virtual ~IPalette() = default;
            virtual bool isGraphBypassed() const = 0;
            virtual juce::Colour graphColour(Role role) const = 0;
        };

        explicit Graph(EqProcessor& processor);
        ~Graph() override;

        /** The nearest component above c that gives a palette, or null. */
        static IPalette const* paletteAbove(juce::Component const* c);

        void paint(juce::Graphics& g) override;
        void resized() override;

        /** Fills the band magnitudes and their product at the processor's sample rate;
            before the processor knows its rate (no device), at nominalRate. */
        void computeMagnitudes();
        /** The x of a frequency for a width: log2(f / 20) / 10 × width. */
        static float xOf(double frequency, float width);

        EqProcessor& m_processor;
        std::vector<double> m_frequencies;
        juce::Path m_curve;
        std::vector<juce::Point<float>> m_returnPoints;
        std::vector<std::vector<double>> m_bandMagnitudes;
        std::vector<double> m_magnitudes;
        std::unique_ptr<XYPad> m_pad;
    };

    explicit EqEditor(EqProcessor& equaliser);
    ~EqEditor() override;

    void resized() override;
    void parameterValueChanged(int index, float value) override;
    void parameterGestureChanged(int, bool) override {}

    /** Enables each band's controls by its switch and filter kind. */
    void updateUI();

    std::unique_ptr<Graph> m_graph;

private:
    EqProcessor& m_eq;
};
} // namespace kormi::dsp
