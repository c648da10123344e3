/*
 * Shows and edits an equaliser through its parameters, which are the only state the graph, the
 * handles and the generic controls share. A drag or wheel turn writes a parameter; the parameter's
 * listeners then move the handle, enable or disable controls and repaint the curve, so edits by
 * the host or by the controls take the same way back. The curve is recomputed from the bands on
 * every paint of the graph. The pad lies over the whole graph, so handle positions and the curve
 * use the same area.
 */
#include "kormi/ui/dsp/EqEditor.h"

#include "kormi/ui/TooltipWindow.h"
#include "kormi/ui/uidef.h"
#include "kormi/ui/zsf.h"

#include <algorithm>
#include <cmath>

namespace kormi::dsp
{
namespace Color = kormi::ui::Constants::Color;
using kormi::ui::zsf;

namespace
{
// The axis spans numPoints / pointsPerOctave = 600 / 60 = 10 octaves, so this value has to change
// with those two, or the grid lines and the curve drift apart.
constexpr double graphOctaves = 10.0;
constexpr float graphRangeDb = 24.0f;
// Stands in for the logarithm of a zero magnitude, which would be minus infinity, and keeps path
// coordinates finite.
constexpr float floorDb = -100.0f;
constexpr int handleMenuItemHeight = 22;
juce::Colour const handleColour(0xFF4EA5AC);

/** The kinds whose gain means something, and those that have a Q. */
bool hasGain(int kind)
{
    return kind == EqProcessor::lowShelf || kind == EqProcessor::peak || kind == EqProcessor::highShelf;
}
bool hasQuality(int kind)
{
    return kind != EqProcessor::firstOrderLowPass && kind != EqProcessor::firstOrderAllPass
           && kind != EqProcessor::firstOrderHighPass;
}

/** A parameter's normalised value (the float parameters keep getValue private). */
float normalisedOf(juce::AudioProcessorParameter const* parameter)
{
    return parameter->getValue();
}

/** Runs f on the message thread: at once there, else posted (dropped once the component is gone). */
template <class F>
void onMessageThread(juce::Component* component, F f)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        f();
    else
        juce::MessageManager::callAsync([safe = juce::Component::SafePointer<juce::Component>(component), f] {
            if (safe != nullptr)
                f();
        });
}
} // namespace

//==============================================================================
EqEditor::Graph::XYPad::XYPadHandle::XYPadHandle(XYPad* pad, EqProcessor::Band const& band)
    : m_pPad(pad), m_pFilter(band.m_pFilter), m_pFrequency(band.m_pFrequency), m_pDecibels(band.m_pDecibels),
      m_pQuality(band.m_pQuality), m_pOn(band.m_pOn)
{
    // The attachments call back on the message thread, whichever thread changed the parameter.
    // Their lambdas hold this, so a handle must not move in memory; the pad keeps each one behind
    // a unique_ptr. No initial update is requested here: the centre stays at (0, 0) until the
    // pad's first resized().
    m_frequencyAttachment = std::make_unique<juce::ParameterAttachment>(
        *m_pFrequency, [this](float v) { prmChangedCallback(v); }, nullptr);
    m_decibelsAttachment = std::make_unique<juce::ParameterAttachment>(
        *m_pDecibels, [this](float v) { prmChangedCallback(v); }, nullptr);
}

void EqEditor::Graph::XYPad::XYPadHandle::prmChangedCallback(float)
{
    m_x = normalisedOf(m_pFrequency) * (float) m_pPad->getWidth();
    m_y = (float) m_pPad->getHeight() * (1.0f - normalisedOf(m_pDecibels));
    m_pPad->repaint();
}

juce::String EqEditor::Graph::XYPad::XYPadHandle::getTooltipString() const
{
    return m_pFilter->getCurrentValueAsText() + "\n" + "-------------\n" + "Frequency: "
           + m_pFrequency->getCurrentValueAsText() + "\n" + "Decibels:  " + m_pDecibels->getCurrentValueAsText() + "\n"
           + "Quality:    " + m_pQuality->getCurrentValueAsText() + "\n";
}

EqEditor::Graph::XYPad::XYPad(EqProcessor& processor)
{
    setPaintingIsUnclipped(true);
    for (auto const& band : processor.bands())
        m_handles.push_back(std::make_unique<XYPadHandle>(this, *band));
}

EqEditor::Graph::XYPad::~XYPad()
{
    // A tip position is held only between a press and its release, so this hides the shared tip
    // when the pad goes away in the middle of a drag.
    if (m_tooltipPosition.has_value())
        if (auto* tip = kormi::ui::TooltipWindow::instance())
            tip->hideTip();
}

void EqEditor::Graph::XYPad::resized()
{
    // Each handle recomputes its place for the new size from its parameters as they
    // are. Nothing is sent to the parameters' listeners: an unchanged value sent again
    // would reach the editor as an edit and drop the effect's current preset.
    for (auto const& handle : m_handles)
        handle->prmChangedCallback(0.0f);
}

void EqEditor::Graph::XYPad::mouseMove(juce::MouseEvent const& e)
{
    if (e.mods.isRightButtonDown())
        return;
    auto const at = e.getPosition().toFloat();
    XYPadHandle* found = nullptr;
    // Where handles overlap, the first one in band order is found.
    for (auto const& handle : m_handles)
    {
        if (at.getDistanceFrom({ handle->m_x, handle->m_y }) < hoveredRadius)
        {
            found = handle.get();
            break;
        }
    }
    if (found != nullptr && m_pHovered == nullptr)
    {
        m_pHovered = found;
        repaint();
    }
    else if (found == nullptr && m_pHovered != nullptr)
    {
        m_pHovered = nullptr;
        repaint();
    }
}

void EqEditor::Graph::XYPad::showTip(juce::Point<int> at, int holdMs)
{
    if (auto* tip = kormi::ui::TooltipWindow::instance(); tip != nullptr && m_pHovered != nullptr)
    {
        tip->m_holdMs = holdMs;
        tip->displayTip(at, m_pHovered->getTooltipString());
    }
}

// A press on a handle opens change gestures on both parameters, since a drag moves both, and the
// host can then treat the whole drag as one edit. A right press opens none.
void EqEditor::Graph::XYPad::mouseDown(juce::MouseEvent const& e)
{
    if (e.mods.isRightButtonDown() || m_pHovered == nullptr)
        return;
    m_pHovered->m_pFrequency->beginChangeGesture();
    m_pHovered->m_pDecibels->beginChangeGesture();
    m_tooltipPosition = e.getScreenPosition();
    showTip(*m_tooltipPosition, -1);
}

// This is the inverse of prmChangedCallback(): in a pad of 400 by 200, a pointer at (100, 50)
// gives 0.25 for the frequency and 1 - 50 / 200 = 0.75 for the gain. The size check prevents a
// division by zero, and the limits hold the handle at the edge while the pointer is outside. The
// handle itself is not moved here; its attachments do that when the values change.
void EqEditor::Graph::XYPad::mouseDrag(juce::MouseEvent const& e)
{
    if (e.mods.isRightButtonDown() || m_pHovered == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    auto const at = e.position;
    m_pHovered->m_pFrequency->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, at.x / (float) getWidth()));
    m_pHovered->m_pDecibels->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, 1.0f - at.y / (float) getHeight()));
    // The tip is shown again at the place of the press, so it stays put while its text follows the
    // new values.
    if (m_tooltipPosition.has_value())
        showTip(*m_tooltipPosition, -1);
    repaint();
}

void EqEditor::Graph::XYPad::mouseUp(juce::MouseEvent const& e)
{
    if (m_pHovered == nullptr)
        return;
    if (e.mods.isRightButtonDown() || e.mods.isPopupMenu())
    {
        showBandMenu(*m_pHovered);
        return;
    }
    // Closes the two gestures opened in mouseDown(); JUCE expects each begin to be matched by an
    // end.
    m_pHovered->m_pFrequency->endChangeGesture();
    m_pHovered->m_pDecibels->endChangeGesture();
    if (auto* tip = kormi::ui::TooltipWindow::instance())
        tip->hideTip();
    m_tooltipPosition.reset();
}

void EqEditor::Graph::XYPad::mouseDoubleClick(juce::MouseEvent const& e)
{
    if (e.mods.isRightButtonDown() || m_pHovered == nullptr)
        return;
    // getDefaultValue() is private in the float parameter class but public in its base, hence the
    // cast. It returns a normalised value, which is what setValueNotifyingHost() takes.
    for (auto* parameter : { m_pHovered->m_pFrequency, m_pHovered->m_pDecibels })
        parameter->setValueNotifyingHost(static_cast<juce::AudioProcessorParameter*>(parameter)->getDefaultValue());
}

void EqEditor::Graph::XYPad::mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel)
{
    if (m_pHovered == nullptr)
        return;
    // The wheel step is added to Q in its own units, not to the normalised value: a Q of 1.0 and a
    // delta of 0.25 ask for 1.25. The result is snapped to the parameter's legal range before it
    // is normalised. A purely horizontal turn has a zero delta and sends nothing.
    auto* quality = m_pHovered->m_pQuality;
    float const current = quality->get();
    float const wanted = current + wheel.deltaY;
    if (!juce::approximatelyEqual(wanted, current))
        quality->setValueNotifyingHost(
            quality->convertTo0to1(quality->getNormalisableRange().snapToLegalValue(wanted)));
    showTip(e.getScreenPosition(), 3000);
    repaint();
}

// The menu is asynchronous, so its actions run after this method has returned and the pad may be
// gone by then. They therefore capture the parameters, which belong to the processor, and not the
// handle or the pad.
void EqEditor::Graph::XYPad::showBandMenu(XYPadHandle& handle)
{
    auto* on = handle.m_pOn;
    auto* filter = handle.m_pFilter;
    bool const wasOn = on->get();
    juce::PopupMenu kinds;
    auto const names = filter->choices;
    for (int i = 0; i < names.size(); ++i)
        kinds.addItem(names[i], true, filter->getIndex() == i, [filter, i] {
            // Picking the kind already in use sends nothing, so it does not count as an edit.
            if (filter->getIndex() != i)
                filter->setValueNotifyingHost(filter->convertTo0to1((float) i));
        });
    juce::PopupMenu menu;
    // The switch is toggled only if it still has the state the menu showed when it opened; a
    // change made meanwhile, by the host for example, is left alone.
    menu.addItem("On", true, wasOn, [on, wasOn] {
        if (on->get() == wasOn)
            on->setValueNotifyingHost(wasOn ? 0.0f : 1.0f);
    });
    menu.addSubMenu("Filter", kinds, true);
    // With the top-level component as its parent, the menu is drawn inside that component and not
    // as a desktop window of its own.
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withStandardItemHeight(zsf::halfScaled(handleMenuItemHeight))
                           .withParentComponent(getTopLevelComponent()));
}

void EqEditor::Graph::XYPad::paint(juce::Graphics& g)
{
    float const r = zsf::scaled(handleRadius);
    auto const* palette = Graph::paletteAbove(this);
    // With a palette the pads of switched-on bands come first, then the others, each
    // in its own colour; the graph's bypassed state does not change them.
    for (int pass = 0; pass < (palette != nullptr ? 2 : 1); ++pass)
    {
        m_circles.clear();
        for (auto const& handle : m_handles)
        {
            // Without a palette there is a single pass that takes every handle, on or off, in one
            // colour.
            bool const on = handle->m_pOn == nullptr || handle->m_pOn->get();
            if (palette != nullptr && on != (pass == 0))
                continue;
            m_circles.addEllipse(std::max(handle->m_x - r, 0.0f), handle->m_y - r, 2.0f * r, 2.0f * r);
        }
        g.setColour(palette == nullptr
                        ? handleColour
                        : palette->graphColour(pass == 0 ? IPalette::padEnabled : IPalette::padDisabled));
        g.fillPath(m_circles);
    }
    // Drawn last, so the larger highlighted circle covers the handle's ordinary one and any
    // neighbours it overlaps.
    if (m_pHovered != nullptr)
    {
        float const rh = zsf::scaled(hoveredRadius);
        g.setColour(palette != nullptr ? palette->graphColour(IPalette::padHighlighted) : Color::SELECTION_MENU);
        g.fillEllipse(m_pHovered->m_x - rh, m_pHovered->m_y - rh, 2.0f * rh, 2.0f * rh);
    }
}

EqEditor::Graph::IPalette const* EqEditor::Graph::paletteAbove(juce::Component const* c)
{
    // The search starts at the parent, so c itself is not considered. The paint methods repeat it
    // each time, so moving the graph under another parent needs no notification.
    for (auto const* p = c != nullptr ? c->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
        if (auto const* palette = dynamic_cast<IPalette const*>(p))
            return palette;
    return nullptr;
}

//==============================================================================
EqEditor::Graph::Graph(EqProcessor& processor)
    : m_processor(processor), m_frequencies(numPoints), m_returnPoints(numPoints),
      m_bandMagnitudes(processor.bands().size(), std::vector<double>(numPoints, 1.0)), m_magnitudes(numPoints, 1.0)
{
    // Sixty points per octave from 20 Hz: k = 0 is 20 Hz, k = 60 is 40 Hz, and the last, k = 599,
    // is about 20.2 kHz. The per-band buffers are sized once above, so computeMagnitudes() relies
    // on the number of bands staying the same.
    for (int k = 0; k < numPoints; ++k)
        m_frequencies[(size_t) k] = lowestFrequency * std::exp2((double) k / pointsPerOctave);
    m_curve.preallocateSpace(3 * numPoints + 8);
    m_pad = std::make_unique<XYPad>(processor);
    addAndMakeVisible(*m_pad);
}

EqEditor::Graph::~Graph() = default;

void EqEditor::Graph::resized()
{
    m_pad->setBounds(getLocalBounds());
}

float EqEditor::Graph::xOf(double frequency, float width)
{
    // For a width of 600, 100 Hz gives log2(5) / 10 = 0.232, so x is about 139. The frequency must
    // be above zero for the logarithm to be finite.
    return (float) (std::log2(frequency / lowestFrequency) / graphOctaves) * width;
}

void EqEditor::Graph::computeMagnitudes()
{
    // The response starts at a gain of 1 and is multiplied by each band's, as for filters in
    // series: magnitudes of 2.0 and 0.5 at one frequency cancel to 1.0, which is 0 dB.
    std::fill(m_magnitudes.begin(), m_magnitudes.end(), 1.0);
    // Without a device the processor knows no rate and has published no coefficients:
    // the curve is drawn from the parameters at a nominal rate, which differs from any
    // real rate only near half of it.
    double const deviceRate = m_processor.getSampleRate();
    double const rate = deviceRate > 0.0 ? deviceRate : nominalRate;
    auto const& bands = m_processor.bands();
    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& magnitudes = m_bandMagnitudes[b];
        EqProcessor::Band::Coefficients::Ptr coefficients;
        if (bands[b]->m_pOn->get())
        {
            // With a device, the coefficients the band has published are used; otherwise a local
            // set is designed from the parameters. A design that fails is dropped and the band is
            // drawn flat.
            if (deviceRate > 0.0)
                coefficients = bands[b]->getCoefficients();
            else if (coefficients = new EqProcessor::Band::Coefficients(); !bands[b]->design(*coefficients, rate))
                coefficients = nullptr;
        }
        if (coefficients == nullptr)
        {
            // A band that is off or has no coefficients is reset to 1 so that its buffer keeps no
            // old curve, and the product is left as it was.
            std::fill(magnitudes.begin(), magnitudes.end(), 1.0);
            continue;
        }
        // The rate given here has to be the one the coefficients were made for, or the curve would
        // be shifted along the frequency axis.
        for (size_t k = 0; k < m_frequencies.size(); ++k)
            magnitudes[k] = coefficients->getMagnitudeForFrequency(m_frequencies[k], rate);
        juce::FloatVectorOperations::multiply(m_magnitudes.data(), magnitudes.data(), (int) m_magnitudes.size());
    }
}

void EqEditor::Graph::paint(juce::Graphics& g)
{
    float const w = (float) getWidth();
    float const h = (float) getHeight();
    auto const* palette = paletteAbove(this);
    bool const bypassed = palette != nullptr && palette->isGraphBypassed();
    auto const fill = palette == nullptr
                          ? Color::TRACK_HEADER
                          : palette->graphColour(bypassed ? IPalette::backgroundDisabled : IPalette::background);
    // The grid and the labels are brighter shades of this same fill, so they follow whatever
    // palette is in use.
    g.setColour(fill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, zsf::scaled(10.0f));

    g.setColour(fill.brighter(0.036f));
    if (w >= 1.0f)
        for (float f : { 0.5f, 0.0f, 0.25f, 0.75f, 1.0f })
            g.fillRect(0, (int) (h * f), getWidth(), 1);
    if (h >= 1.0f)
        for (double f : freqsB)
            g.fillRect(juce::roundToInt(xOf(f, w)), 0, 1, getHeight());

    g.setColour(fill.brighter(0.082f));
    for (double f : { 100.0, 1000.0, 10000.0 })
        g.fillRect(juce::roundToInt(xOf(f, w)), 0, 1, getHeight());

    g.setColour(fill.brighter(0.4f));
    g.setFont(zsf::scaled(11.0f));
    struct GainLabel
    {
        int db;
        float at;
    };
    for (auto const& label :
         { GainLabel { 24, 0.0f }, GainLabel { 12, 0.25f }, GainLabel { -12, 0.75f }, GainLabel { -24, 1.0f } })
    {
        int const yl = juce::roundToInt(h * label.at);
        // Each label sits just above its line, except near the top, where it is pinned at -2, and
        // near the bottom, where it stays within the last 24 pixels. At h = 200 the 12 dB line is
        // at 50 and its label at 36; the -24 dB label would be at 186 and is held at 176.
        int const y = std::min(yl < 13 ? -2 : yl - 14, getHeight() - 24);
        g.drawText(juce::String(label.db) + "dB", 5, y, (int) zsf::scaled(42.0f), (int) zsf::scaled(28.0f),
                   juce::Justification::centredLeft, true);
    }
    struct FrequencyLabel
    {
        double hz;
        char const* text;
    };
    for (auto const& label :
         { FrequencyLabel { 100.0, "100Hz" }, FrequencyLabel { 1000.0, "1kHz" }, FrequencyLabel { 10000.0, "10kHz" } })
        g.drawText(label.text, juce::roundToInt(xOf(label.hz, w)) - 21, getHeight() - 24, 42, 28,
                   juce::Justification::centred, true);

    computeMagnitudes();
    // 0 dB falls at half the height, +24 dB at the top and -24 dB at the bottom; +12 dB gives 1 -
    // 36 / 48 = 0.25, the place of its label. Levels beyond that range are not clamped and give
    // points outside the graph.
    auto yOf = [h](double magnitude) {
        float db = magnitude > 0.0 ? (float) (20.0 * std::log10(magnitude)) : floorDb;
        db = std::max(db, floorDb);
        return (1.0f - (db + graphRangeDb) / (2.0f * graphRangeDb)) * h;
    };
    m_curve.clear();
    m_curve.startNewSubPath(0.0f, yOf(m_magnitudes[0]));
    // The curve is a filled shape, not a stroke: this loop runs rightwards half a pixel above the
    // response and stores the matching points half a pixel below, which the next loop follows back
    // to the left. Point k at k * w / 600 is where xOf() puts its frequency, so the curve agrees
    // with the grid.
    for (int k = 1; k < numPoints; ++k)
    {
        float const x = (float) k * w / (float) numPoints;
        float const y = yOf(m_magnitudes[(size_t) k]);
        m_curve.lineTo(x, y - 0.5f);
        m_returnPoints[(size_t) k] = { x, y + 0.5f };
    }
    for (int k = numPoints - 1; k >= 1; --k)
        m_curve.lineTo(m_returnPoints[(size_t) k]);
    m_curve.closeSubPath();
    g.setColour(palette == nullptr ? Color::STD_OUTLINE
                                   : palette->graphColour(bypassed ? IPalette::curveDisabled : IPalette::curve));
    g.fillPath(m_curve);
}

//==============================================================================
EqEditor::EqEditor(EqProcessor& equaliser) : GenericEditor(equaliser, &equaliser), m_eq(equaliser)
{
    m_graph = std::make_unique<Graph>(equaliser);
    addAndMakeVisible(*m_graph);
    // The destructor removes the same five listeners per band; a parameter added to one list
    // belongs in the other as well.
    for (auto const& band : equaliser.bands())
        for (juce::AudioProcessorParameter* p : std::initializer_list<juce::AudioProcessorParameter*> {
                 band->m_pOn, band->m_pFilter, band->m_pFrequency, band->m_pDecibels, band->m_pQuality })
            p->addListener(this);
    updateUI();
    int width = 0, height = 0;
    equaliser.getEditorSize(width, height);
    setBounds(getX(), getY(), width + 1, height + 1);
}

EqEditor::~EqEditor()
{
    // The listeners go first, because their callback uses the graph. Callbacks already posted to
    // the message thread are dropped by their SafePointer once the editor is gone.
    for (auto const& band : m_eq.bands())
        for (juce::AudioProcessorParameter* p : std::initializer_list<juce::AudioProcessorParameter*> {
                 band->m_pOn, band->m_pFilter, band->m_pFrequency, band->m_pDecibels, band->m_pQuality })
            p->removeListener(this);
    m_graph.reset();
}

// A switched-on peak band has all four controls enabled, while a first-order low-pass has only its
// kind and frequency. The on switch is never disabled here, so a band can be turned on again.
// Parameters without a control are skipped.
void EqEditor::updateUI()
{
    auto enable = [this](juce::AudioProcessorParameter const* parameter, bool enabled) {
        if (auto* control = findControl(parameter))
            control->getUIComponent()->setEnabled(enabled);
    };
    for (auto const& band : m_eq.bands())
    {
        bool const on = band->m_pOn->get();
        int const kind = band->m_pFilter->getIndex();
        enable(band->m_pFilter, on);
        enable(band->m_pFrequency, on);
        enable(band->m_pQuality, on && hasQuality(kind));
        enable(band->m_pDecibels, on && hasGain(kind));
    }
}

// Can arrive on any thread, so only the parameter's ID is looked at here and the components are
// touched in the posted part.
void EqEditor::parameterValueChanged(int index, float value)
{
    GenericEditor::parameterValueChanged(index, value);
    auto const& parameters = processor.getParameters();
    auto* ranged = index >= 0 && index < parameters.size()
                       ? dynamic_cast<juce::RangedAudioParameter*>(parameters[index])
                       : nullptr;
    if (ranged == nullptr)
        return;
    // The kind of parameter is told by the end of its ID. Only a switch or filter kind alters
    // which controls are enabled; any other change just needs the curve redrawn.
    bool const switches = ranged->getParameterID().endsWith("on") || ranged->getParameterID().endsWith("filter");
    onMessageThread(this, [this, switches] {
        if (switches)
            updateUI();
        m_graph->repaint();
    });
}

// Places the graph on top, the preset list right-aligned under it and the groups below. The graph
// is twice as high as the first group, and T, the space it takes, is limited to H so that H - T
// cannot be negative. If the width is less than the list needs, the list shrinks to W.
void EqEditor::resized()
{
    int const W = std::max(getWidth() - 2 * margin, 0);
    int const H = std::max(getHeight() - 2 * margin, 0);
    auto heightOf = [this](Group const& group) { return groupSize(group).y; };
    int const G = m_groups.empty() ? 0 : heightOf(*m_groups.front());
    if (m_graph != nullptr)
        m_graph->setBounds(margin, margin, W, std::max(2 * G, 0));
    int const T = std::min(H, 2 * G + margin);
    m_presetList.setBounds(margin + std::max(W - presetListWidth, 0), T + margin, std::min(W, presetListWidth),
                           presetListHeight);
    int const y0 = T + margin + std::min(H - T, 33);
    int x = margin;
    int y = y0;
    for (size_t i = 0; i < m_groups.size(); ++i)
    {
        auto const size = groupSize(*m_groups[i]);
        m_groups[i]->setBounds(x, y, size.x, size.y);
        // Groups fill columns of two: an even index is the upper one and moves y down, an odd
        // index is the lower one and starts the next column at y0. Six groups therefore make three
        // columns, with groups 0 and 1 in the first.
        if (i % 2 == 0)
        {
            y += size.y + margin;
        }
        else
        {
            x += size.x + margin;
            y = y0;
        }
    }
}
} // namespace kormi::dsp
