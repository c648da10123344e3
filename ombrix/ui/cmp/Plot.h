#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <vector>

/*  A small line-plot kit: a component that draws lines of y values over x values with
    a grid, grid labels and a frame, zooms into a dragged rectangle (a double click
    goes back to the home limits) and traces the value under a click. Everything the
    plot draws is decided by its look-and-feel, PlotLookAndFeel. Message thread.
*/
namespace cmp
{
template <typename T>
struct Lim
{
    T min {};
    T max {};

    bool operator==(Lim const& o) const { return min == o.min && max == o.max; }
    bool operator!=(Lim const& o) const { return !(*this == o); }
};

/** What a line looks like; an unset colour takes the look-and-feel's colour of the
    line's index. */
struct GraphAttribute
{
    std::optional<juce::Colour> colour;
};
using GraphAttributes = std::vector<GraphAttribute>;

/*  The plot's colours and texts. Colour ids: 0 background, 1 grid, 2 minor grid,
    5 frame, 9 grid labels, 0x10000 + i line i. */
class PlotLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        background = 0,
        grid = 1,
        minorGrid = 2,
        frame = 5,
        gridLabels = 9,
        firstGraphLine = 0x10000
    };

    PlotLookAndFeel();
    ~PlotLookAndFeel() override;

    /** Fills every colour id with the kit's defaults (eight line colours). */
    void setDefaultPlotColours();

    virtual void drawBackground(juce::Graphics& g, juce::Rectangle<int> const& area);
    /** The graph area inside a plot of the given bounds: room for the y labels at the
        left and the x labels below. */
    virtual juce::Rectangle<int> getGraphBounds(juce::Rectangle<int> bounds, juce::Component const* component) const;
    virtual juce::Font getGridLabelFont() const;
    virtual std::string xValueToString(float x);
    virtual std::string yValueToString(float y);

    static constexpr int LINE_COLOURS = 8;
    static constexpr int Y_LABEL_WIDTH = 48;
    static constexpr int X_LABEL_HEIGHT = 18;
    static constexpr int PAD = 6;
};

class Plot : public juce::Component
{
public:
    Plot();
    ~Plot() override;

    /** Replaces the lines: one per y series. An empty x series numbers the points 1 to
        N; otherwise x series i (or the last one given) holds line i's x values. The x
        limits follow the points; the y limits follow the values while automatic y
        scaling is on. */
    void plot(std::vector<std::vector<float>> const& y, std::vector<std::vector<float>> const& x = {},
              GraphAttributes const& attributes = {});

    /** Sets the y limits (an empty span is widened around its value). */
    void updateYLim(Lim<float> const& lim);
    void updateXLim(Lim<float> const& lim);

    /** The limits a double click returns to. */
    void setHomeYLim(Lim<float> const& lim) { m_homeY = lim; }
    void setAutoScaleY(bool on) { m_autoScaleY = on; }
    bool isAutoScaleY() const noexcept { return m_autoScaleY; }

    Lim<float> getXLim() const noexcept { return m_x; }
    Lim<float> getYLim() const noexcept { return m_y; }
    std::optional<Lim<float>> getHomeYLim() const noexcept { return m_homeY; }
    std::vector<std::vector<float>> const& getYData() const noexcept { return m_yData; }
    std::vector<std::vector<float>> const& getXData() const noexcept { return m_xData; }

    /** The traced point (x, y) and its texts, set by a click; empty when none. */
    struct Trace
    {
        juce::Point<float> value;
        juce::String text;
    };
    std::optional<Trace> const& getTrace() const noexcept { return m_trace; }

    /** Where a value sits in the component, and back. */
    juce::Point<float> toPixels(juce::Point<float> value) const;
    juce::Point<float> toValue(juce::Point<float> pixel) const;
    juce::Rectangle<int> graphBounds() const;

    /** Zooms into the values under a rectangle of the component. */
    void zoomTo(juce::Rectangle<float> pixels);
    /** Back to the home y limits (or the values' span) and the points' x span. */
    void resetZoom();
    /** Traces the first line at the x under pixel. */
    void traceAt(juce::Point<float> pixel);

    void paint(juce::Graphics& g) override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;

private:
    PlotLookAndFeel* plotLookAndFeel() const;
    Lim<float> dataX() const;
    Lim<float> dataY() const;

    std::vector<std::vector<float>> m_yData, m_xData;
    GraphAttributes m_attributes;
    Lim<float> m_x { 0.0f, 1.0f }, m_y { 0.0f, 1.0f };
    std::optional<Lim<float>> m_homeY;
    bool m_autoScaleY = true;
    std::optional<Trace> m_trace;
    std::optional<juce::Rectangle<float>> m_selection;

    static constexpr float MIN_ZOOM_PIXELS = 4.0f;
};
} // namespace cmp
