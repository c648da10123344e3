/*
 * Keeps the page's mixer calls as plain data and draws them as columns. Adding a master fills two
 * places, the shared Masters group and a new group of its children; selection and gain colours
 * then point at strips held there. Sources are kept as bare pointers, so clear has to come before
 * they are destroyed.
 */
#include "vantelo/ui/arranger/ArrangerMixer.h"

#include "kormi/ui/uidef.h"

namespace vantelo::ui
{
ArrangerMixer::Group* StandInMixer::addMasterSource(AudioSource* master, Operator* op, Filter filter)
{
    if (master == nullptr)
        return nullptr;
    // The master joins Masters before its children are filtered, so its strip stays even when null
    // is returned below.
    m_masters.m_strips.push_back({ master, op });
    auto group = std::make_unique<RecordedGroup>();
    group->m_pMaster = master;
    for (auto* child : master->getChildren())
        if (!filter || filter(child))
            group->m_strips.push_back({ child, op });
    if (group->m_strips.empty())
    {
        repaint();
        return nullptr;
    }
    // The vector may move its pointers as it grows, but not the group, so the returned address
    // holds until clear.
    m_groups.push_back(std::move(group));
    repaint();
    return m_groups.back().get();
}

void StandInMixer::clear()
{
    ++m_clears;
    m_groups.clear();
    // Resets the group in place, so a reference obtained from masters() stays valid.
    m_masters = RecordedGroup();
    m_pSelected = nullptr;
    m_gainColours.reset();
    m_pGainColoured = nullptr;
    repaint();
}

void StandInMixer::setSelected(AudioSource* source)
{
    // A source found in no selectable group leaves the earlier selection as it was.
    for (auto const& group : m_groups)
        if (group->m_selectable)
            for (auto const& strip : group->m_strips)
                if (strip.source == source)
                {
                    m_pSelected = source;
                    repaint();
                    return;
                }
}

void StandInMixer::setLastMasterGainColours(juce::Colour first, juce::Colour second)
{
    if (m_masters.m_strips.empty())
        return;
    m_gainColours = std::make_pair(first, second);
    // Noted now, because a master added later becomes the last without taking the colours over.
    m_pGainColoured = m_masters.m_strips.back().source;
}

int StandInMixer::stripCount() const
{
    auto n = static_cast<int>(m_masters.m_strips.size());
    for (auto const& group : m_groups)
        n += static_cast<int>(group->m_strips.size());
    return n;
}

void StandInMixer::setStripArea(juce::Rectangle<int> const& area)
{
    m_stripArea = area;
    repaint();
}

void StandInMixer::paintStrip(juce::Graphics& g, juce::Rectangle<int> area, AudioSource const* source,
                              juce::Colour fill, bool selected) const
{
    auto const body = area.reduced(2).toFloat();
    g.setColour(fill);
    g.fillRoundedRectangle(body, 4.0f);
    g.setColour(selected ? kormi::ui::Constants::Color::SELECTION_MENU : fill.brighter(0.3f));
    g.drawRoundedRectangle(body, 4.0f, selected ? 2.0f : 1.0f);
    auto inner = area.reduced(8);
    g.setColour(kormi::ui::Constants::Color::BUTTON_CAPTION);
    g.setFont(juce::Font(12.0f));
    g.drawFittedText(source != nullptr ? source->getName() : juce::String(), inner.removeFromTop(18),
                     juce::Justification::centred, 1);
    // The fader's slot and its cap at the source's gain.
    auto slot = inner.reduced(0, 6).withSizeKeepingCentre(4, juce::jmax(0, inner.getHeight() - 12));
    g.setColour(juce::Colour(0xFF0B1C30));
    g.fillRect(slot);
    if (source != nullptr && slot.getHeight() > 0)
    {
        auto const level = juce::jlimit(0.0f, 1.0f, source->getGain());
        // In a slot 100 high a gain of 0.5 puts y 50 above the bottom, with the cap centred on it;
        // a gain of 1.5 is drawn like 1.0.
        auto const y = slot.getBottom() - juce::roundToInt(level * static_cast<float>(slot.getHeight()));
        g.setColour(juce::Colour(0xFFD1E8E2));
        g.fillRect(juce::Rectangle<int>(slot.getCentreX() - 12, y - 4, 24, 8));
    }
}

void StandInMixer::paint(juce::Graphics& g)
{
    auto area = m_stripArea.isEmpty() ? getLocalBounds() : m_stripArea;
    // Cuts a strip off the captured area, so call order is screen order. A width of 200 gives 90,
    // 90 and 20, then empty strips.
    auto const stripArea = [&area] { return area.removeFromLeft(STRIP_WIDTH); };
    for (auto const& group : m_groups)
        for (auto const& strip : group->m_strips)
            paintStrip(g, stripArea(), strip.source, group->m_fill.value_or(juce::Colour(DEFAULT_FILL)),
                       group->m_selectable && strip.source == m_pSelected);
    for (auto const& strip : m_masters.m_strips)
        paintStrip(g, stripArea(), strip.source, m_masters.m_fill.value_or(juce::Colour(DEFAULT_FILL)), false);
}
} // namespace vantelo::ui
