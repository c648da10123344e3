/*
 * Keeps copies of the plotted series and two value ranges, m_x and m_y, that define the mapping
 * between values and pixels. New data, zooming and resetting change these ranges and ask for a
 * repaint; paint() then derives grid, lines and trace from them. Mouse input is converted back
 * through the same mapping, so drawing and tracing agree. The ranges must keep max above min,
 * because toPixels() divides by their difference.
 */
#include "ombrix/ui/cmp/Plot.h"

#include <algorithm>
#include <cmath>

namespace cmp
{
namespace
{
/** A "nice" grid step giving about count divisions of span. */
float gridStep(float span, int count)
{
    // Written as a negation so that NaN is caught as well as zero and negative spans, which have
    // no usable logarithm.
    if (!(span > 0.0f) || !std::isfinite(span))
        return 1.0f;
    // The raw step is split into a power of ten and a factor from 1 up to 10, which is rounded to
    // 1, 2, 5 or 10. A span of 30 with count 8 gives 3.75, hence a step of 5 and 6 divisions.
    float const raw = span / (float) std::max(count, 1);
    float const magnitude = std::pow(10.0f, std::floor(std::log10(raw)));
    float const r = raw / magnitude;
    float const nice = r < 1.5f ? 1.0f : r < 3.0f ? 2.0f : r < 7.0f ? 5.0f : 10.0f;
    return nice * magnitude;
}

// Guarantees a span above zero for the divisions in toPixels(). An empty span grows by 5 percent
// of its value, at least 0.5, on both sides: 40 becomes 38 to 42, and 0 becomes -0.5 to 0.5. A
// reversed span is replaced by one around its min.
Lim<float> widened(Lim<float> lim)
{
    if (lim.max > lim.min)
        return lim;
    float const d = std::max(std::abs(lim.min) * 0.05f, 0.5f);
    return { lim.min - d, lim.max + d };
}
} // namespace

//==============================================================================
PlotLookAndFeel::PlotLookAndFeel()
{
    setDefaultPlotColours();
}

PlotLookAndFeel::~PlotLookAndFeel() = default;

void PlotLookAndFeel::setDefaultPlotColours()
{
    setColour(background, juce::Colour(0xFF222426));
    setColour(grid, juce::Colour(0x40FFFFFF));
    setColour(minorGrid, juce::Colour(0x18FFFFFF));
    setColour(frame, juce::Colour(0x80FFFFFF));
    setColour(gridLabels, juce::Colour(0xFFADADAD));
    static juce::uint32 const lines[LINE_COLOURS] = { 0xFF42A2C8, 0xFFFB9039, 0xFF6E9E3C, 0xFFC22424,
                                                      0xFF9E7CC1, 0xFFD6C24A, 0xFF3CB4A0, 0xFFDEDEDE };
    for (int i = 0; i < LINE_COLOURS; ++i)
        setColour(firstGraphLine + i, juce::Colour(lines[i]));
}

void PlotLookAndFeel::drawBackground(juce::Graphics& g, juce::Rectangle<int> const& area)
{
    g.setColour(findColour(background));
    g.fillRect(area);
}

// A plot of 300 by 200 at the origin leaves a graph of 246 by 176 at (48, 6).
juce::Rectangle<int> PlotLookAndFeel::getGraphBounds(juce::Rectangle<int> bounds, juce::Component const*) const
{
    return bounds.withTrimmedLeft(Y_LABEL_WIDTH)
        .withTrimmedBottom(X_LABEL_HEIGHT)
        .withTrimmedTop(PAD)
        .withTrimmedRight(PAD);
}

juce::Font PlotLookAndFeel::getGridLabelFont() const
{
    return juce::Font(11.0f);
}

std::string PlotLookAndFeel::xValueToString(float x)
{
    return juce::String(x, 2).toStdString();
}

std::string PlotLookAndFeel::yValueToString(float y)
{
    return juce::String(y, 2).toStdString();
}

//==============================================================================
Plot::Plot() = default;
Plot::~Plot() = default;

// Null when the look-and-feel in effect is of another kind. paint() then draws nothing,
// graphBounds() takes the whole component and a trace gets no text.
PlotLookAndFeel* Plot::plotLookAndFeel() const
{
    return dynamic_cast<PlotLookAndFeel*>(&getLookAndFeel());
}

// Spans the x values of the lines that have points. Without x series, lines of 3 and 5 points give
// 1 to 5, and a single point gives 0.5 to 1.5 through widened(). The flag lets the first line
// replace the starting zeros, which would otherwise count as data.
Lim<float> Plot::dataX() const
{
    Lim<float> lim { 0.0f, 0.0f };
    bool any = false;
    for (size_t i = 0; i < m_yData.size(); ++i)
    {
        auto const n = m_yData[i].size();
        if (n == 0)
            continue;
        float lo, hi;
        if (m_xData.empty())
        {
            lo = 1.0f;
            hi = (float) n;
        }
        else
        {
            auto const& xs = m_xData[std::min(i, m_xData.size() - 1)];
            if (xs.empty())
                continue;
            auto const [a, b] = std::minmax_element(xs.begin(), xs.end());
            lo = *a;
            hi = *b;
        }
        lim = any ? Lim<float> { std::min(lim.min, lo), std::max(lim.max, hi) } : Lim<float> { lo, hi };
        any = true;
    }
    return any ? widened(lim) : Lim<float> { 0.0f, 1.0f };
}

Lim<float> Plot::dataY() const
{
    Lim<float> lim { 0.0f, 0.0f };
    bool any = false;
    for (auto const& ys : m_yData)
        for (float v : ys)
        {
            // One infinity or NaN would spoil the limits for the whole plot, so such values are
            // left out.
            if (!std::isfinite(v))
                continue;
            lim = any ? Lim<float> { std::min(lim.min, v), std::max(lim.max, v) } : Lim<float> { v, v };
            any = true;
        }
    return any ? widened(lim) : Lim<float> { 0.0f, 1.0f };
}

// The data is stored first because dataX() and dataY() read it. The old trace goes, as its point
// belonged to the old lines. An x zoom is lost with each call, while a y zoom survives when
// automatic scaling is off.
void Plot::plot(std::vector<std::vector<float>> const& y, std::vector<std::vector<float>> const& x,
                GraphAttributes const& attributes)
{
    m_yData = y;
    m_xData = x;
    m_attributes = attributes;
    m_trace.reset();
    m_x = dataX();
    if (m_autoScaleY)
        m_y = dataY();
    repaint();
}

// Leaves automatic scaling as it is: while that is on, the next plot() replaces these limits.
void Plot::updateYLim(Lim<float> const& lim)
{
    m_y = widened(lim);
    repaint();
}

void Plot::updateXLim(Lim<float> const& lim)
{
    m_x = widened(lim);
    repaint();
}

juce::Rectangle<int> Plot::graphBounds() const
{
    if (auto* lf = plotLookAndFeel())
        return lf->getGraphBounds(getLocalBounds(), this);
    return getLocalBounds();
}

// Pixel y grows downwards, so values are measured up from the bottom edge: with limits 0 to 1 and
// a graph from y 6 to 182, 0.25 lands at 138. Values outside the limits map outside the graph;
// paint() clips them.
juce::Point<float> Plot::toPixels(juce::Point<float> v) const
{
    auto const r = graphBounds().toFloat();
    float const px = r.getX() + (v.x - m_x.min) / (m_x.max - m_x.min) * r.getWidth();
    float const py = r.getBottom() - (v.y - m_y.min) / (m_y.max - m_y.min) * r.getHeight();
    return { px, py };
}

juce::Point<float> Plot::toValue(juce::Point<float> p) const
{
    auto const r = graphBounds().toFloat();
    // At least one pixel, so that a component without a size doesn't divide by zero.
    float const w = std::max(r.getWidth(), 1.0f), h = std::max(r.getHeight(), 1.0f);
    return { m_x.min + (p.x - r.getX()) / w * (m_x.max - m_x.min),
             m_y.min + (r.getBottom() - p.y) / h * (m_y.max - m_y.min) };
}

void Plot::zoomTo(juce::Rectangle<float> pixels)
{
    // Both corners are converted before the limits change, since toValue() reads them. The top
    // corner has the larger y value, hence the sorting below.
    auto const a = toValue(pixels.getTopLeft());
    auto const b = toValue(pixels.getBottomRight());
    m_x = widened({ std::min(a.x, b.x), std::max(a.x, b.x) });
    m_y = widened({ std::min(a.y, b.y), std::max(a.y, b.y) });
    repaint();
}

void Plot::resetZoom()
{
    m_x = dataX();
    // Without home limits the values' span is used, even when automatic scaling is off.
    m_y = m_homeY.has_value() ? widened(*m_homeY) : dataY();
    repaint();
}

// Picks the point nearest in x and ignores the height of the click; at equal distance the earlier
// point wins. With five points numbered 1 to 5, a click at x 2.4 traces point 2. The trace holds
// the point's own values, so it stays on the line when the limits change.
void Plot::traceAt(juce::Point<float> pixel)
{
    m_trace.reset();
    if (m_yData.empty() || m_yData.front().empty())
        return;
    auto const& ys = m_yData.front();
    float const x = toValue(pixel).x;
    size_t best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < ys.size(); ++i)
    {
        float const xi = m_xData.empty() ? (float) (i + 1) : m_xData.front()[std::min(i, m_xData.front().size() - 1)];
        if (std::abs(xi - x) < bestDistance)
        {
            bestDistance = std::abs(xi - x);
            best = i;
        }
    }
    float const xi = m_xData.empty() ? (float) (best + 1) : m_xData.front()[std::min(best, m_xData.front().size() - 1)];
    Trace trace;
    trace.value = { xi, ys[best] };
    if (auto* lf = plotLookAndFeel())
        trace.text = juce::String(lf->xValueToString(xi)) + ", " + juce::String(lf->yValueToString(ys[best]));
    m_trace = trace;
    repaint();
}

void Plot::mouseDown(juce::MouseEvent const& e)
{
    m_selection.reset();
    if (e.getNumberOfClicks() >= 2)
        resetZoom();
}

void Plot::mouseDrag(juce::MouseEvent const& e)
{
    m_selection = juce::Rectangle<float>(e.mouseDownPosition, e.position);
    repaint();
}

void Plot::mouseUp(juce::MouseEvent const& e)
{
    auto const selection = m_selection;
    m_selection.reset();
    // The first click of a double click has already traced, and the second press has reset the
    // zoom.
    if (e.getNumberOfClicks() >= 2)
        return;
    // Both sides must reach the minimum: a drag of 30 by 3 pixels still counts as a click and
    // traces.
    if (selection.has_value() && selection->getWidth() >= MIN_ZOOM_PIXELS && selection->getHeight() >= MIN_ZOOM_PIXELS)
        zoomTo(*selection);
    else
        traceAt(e.position);
    repaint();
}

void Plot::paint(juce::Graphics& g)
{
    auto* lf = plotLookAndFeel();
    if (lf == nullptr)
        return;
    auto const graph = graphBounds();
    lf->drawBackground(g, graph);

    // Grid, minor grid and labels.
    float const xStep = gridStep(m_x.max - m_x.min, std::max(2, graph.getWidth() / 80));
    float const yStep = gridStep(m_y.max - m_y.min, std::max(2, graph.getHeight() / 40));
    auto const font = lf->getGridLabelFont();
    g.setFont(font);
    // Lines lie at whole multiples of s, computed from i each time so that rounding errors don't
    // add up. Minor lines use half the step and only odd multiples, because the even ones fall on
    // major lines. The limit of 200 bounds the work per pass.
    auto drawLines = [&](float step, bool vertical, bool minor) {
        auto const lim = vertical ? m_x : m_y;
        float const s = minor ? step / 2.0f : step;
        int const first = (int) std::ceil(lim.min / s);
        for (int i = first; (float) i * s <= lim.max && i - first < 200; ++i)
        {
            float const v = (float) i * s;
            if (minor && (i % 2) == 0)
                continue;
            auto const p = toPixels(vertical ? juce::Point<float>(v, m_y.min) : juce::Point<float>(m_x.min, v));
            g.setColour(lf->findColour(minor ? PlotLookAndFeel::minorGrid : PlotLookAndFeel::grid));
            if (vertical)
                g.drawVerticalLine(juce::roundToInt(p.x), (float) graph.getY(), (float) graph.getBottom());
            else
                g.drawHorizontalLine(juce::roundToInt(p.y), (float) graph.getX(), (float) graph.getRight());
            if (minor)
                continue;
            g.setColour(lf->findColour(PlotLookAndFeel::gridLabels));
            if (vertical)
                g.drawText(lf->xValueToString(v), juce::roundToInt(p.x) - 30, graph.getBottom() + 2, 60,
                           PlotLookAndFeel::X_LABEL_HEIGHT - 4, juce::Justification::centredTop, false);
            else
                g.drawText(lf->yValueToString(v), 0, juce::roundToInt(p.y) - 7, std::max(graph.getX() - 4, 0), 14,
                           juce::Justification::centredRight, false);
        }
    };
    drawLines(xStep, true, true);
    drawLines(yStep, false, true);
    drawLines(xStep, true, false);
    drawLines(yStep, false, false);

    {
        // The clip applies to lines, trace and selection only; the labels above lie outside the
        // graph and must be drawn before it.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(graph);
        for (size_t i = 0; i < m_yData.size(); ++i)
        {
            auto const& ys = m_yData[i];
            if (ys.empty())
                continue;
            juce::Path path;
            for (size_t k = 0; k < ys.size(); ++k)
            {
                // A line without its own x series uses the last one, and points beyond the end of
                // an x series share its last value.
                float const x = m_xData.empty()
                                    ? (float) (k + 1)
                                    : m_xData[std::min(i, m_xData.size() - 1)]
                                             [std::min(k, m_xData[std::min(i, m_xData.size() - 1)].size() - 1)];
                auto const p = toPixels({ x, ys[k] });
                if (k == 0)
                    path.startNewSubPath(p);
                else
                    path.lineTo(p);
            }
            auto colour = lf->findColour(PlotLookAndFeel::firstGraphLine + (int) (i % PlotLookAndFeel::LINE_COLOURS));
            if (i < m_attributes.size() && m_attributes[i].colour.has_value())
                colour = *m_attributes[i].colour;
            g.setColour(colour);
            g.strokePath(path, juce::PathStrokeType(1.5f));
        }
        if (m_trace.has_value())
        {
            auto const p = toPixels(m_trace->value);
            g.setColour(lf->findColour(PlotLookAndFeel::gridLabels));
            g.fillEllipse(p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
            g.drawText(m_trace->text, juce::Rectangle<float>(p.x + 6.0f, p.y - 16.0f, 140.0f, 14.0f),
                       juce::Justification::centredLeft, false);
        }
        if (m_selection.has_value())
        {
            g.setColour(lf->findColour(PlotLookAndFeel::frame).withMultipliedAlpha(0.5f));
            g.drawRect(*m_selection);
        }
    }
    g.setColour(lf->findColour(PlotLookAndFeel::frame));
    g.drawRect(graph);
}
} // namespace cmp
