#include "kormi/ui/StretchableContainer.h"

#include "kormi/PropertySetEx.h"
#include "kormi/XmlHelpers.h"

#include <algorithm>
#include <cmath>

namespace kormi::ui
{
namespace
{
namespace stretchable_detail
{
juce::String attributeName(int index)
{
    return "size_pref" + juce::String(index);
}

/** Largest stored size in pixels taken from the settings (no screen is wider). */
constexpr double MAX_STORED_PIXELS = 100000.0;

/*  A stored size the layout can use: a proportion down to -1 (all of the space) or a
    pixel count. What the settings file holds beyond that, infinite and NaN included,
    would make the layout round a number no int holds.
*/
bool isUsableSize(double size)
{
    return std::isfinite(size) && size >= -1.0 && size <= MAX_STORED_PIXELS;
}

/** The live containers, to detach them from a store that is about to go. */
std::vector<StretchableContainer*>& live()
{
    static std::vector<StretchableContainer*> containers;
    return containers;
}
} // namespace stretchable_detail
} // namespace

/** A resizer bar that writes the sizes once the user lets go of it. */
class StretchableContainer::Bar : public juce::StretchableLayoutResizerBar
{
public:
    Bar(StretchableContainer& owner, int index)
        : juce::StretchableLayoutResizerBar(&owner.m_layout, index, owner.m_sideBySide), m_owner(owner)
    {
    }
    void mouseUp(juce::MouseEvent const&) override { m_owner.write(); }

private:
    StretchableContainer& m_owner;
};

StretchableContainer::StretchableContainer(juce::PropertySet* settings, juce::StringRef key, bool sideBySide)
    : m_sideBySide(sideBySide), m_pSettings(settings), m_key(key)
{
    // The stored text comes from the settings file: read through the bounded parser.
    if (m_pSettings != nullptr)
        m_stored = kormi::parseXml(m_pSettings->getValue(m_key));
    stretchable_detail::live().push_back(this);
}

void StretchableContainer::detachAll(juce::PropertySet* settings)
{
    for (auto* c : stretchable_detail::live())
        if (c->m_pSettings == settings)
            c->detachSettings();
}

StretchableContainer::~StretchableContainer()
{
    auto& containers = stretchable_detail::live();
    containers.erase(std::remove(containers.begin(), containers.end(), this), containers.end());
    write();
    m_stored.reset();
    while (!m_bars.empty())
        m_bars.pop_back();
}

void StretchableContainer::push(juce::Component* parent, juce::Component* component, double minimum, double maximum,
                                double preferred)
{
    auto n = static_cast<int>(m_items.size());
    if (n > 0)
    {
        m_layout.setItemLayout(n, BAR_SIZE, BAR_SIZE, BAR_SIZE);
        auto bar = std::make_unique<Bar>(*this, n);
        m_items.push_back(bar.get());
        if (parent != nullptr)
            parent->addAndMakeVisible(*bar);
        m_bars.push_back(std::move(bar));
        ++n;
    }
    if (m_pSettings != nullptr && boolProperty(*m_pSettings, "ui::reinstate_windows_pos", true) && m_stored != nullptr
        && m_stored->hasAttribute(stretchable_detail::attributeName(n)))
    {
        auto const stored = doubleAttribute(*m_stored, stretchable_detail::attributeName(n), preferred);
        if (stretchable_detail::isUsableSize(stored))
            preferred = stored;
    }
    m_layout.setItemLayout(n, minimum, maximum, preferred);
    m_items.push_back(component);
    if (component != nullptr && parent != nullptr)
        parent->addAndMakeVisible(component);
}

void StretchableContainer::resize(juce::Rectangle<int> const& area)
{
    m_layout.layOutComponents(m_items.data(), static_cast<int>(m_items.size()), area.getX(), area.getY(),
                              area.getWidth(), area.getHeight(), !m_sideBySide, true);
}

void StretchableContainer::swapItems(int a, int b)
{
    auto const n = static_cast<int>(m_items.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return;
    std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]);
}

std::unique_ptr<juce::XmlElement> StretchableContainer::createSizes()
{
    auto xml = std::make_unique<juce::XmlElement>(m_key);
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
    {
        double minimum = 0, maximum = 0, preferred = 0;
        m_layout.getItemLayout(i, minimum, maximum, preferred);
        xml->setAttribute(stretchable_detail::attributeName(i), preferred);
    }
    return xml;
}

void StretchableContainer::write()
{
    if (m_pSettings == nullptr)
        return;
    auto const xml = createSizes();
    auto const text = xml->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
    if (text == m_lastWritten)
        return;
    m_lastWritten = text;
    m_pSettings->setValue(m_key, xml.get());
}

void StretchableContainer::flush()
{
    write();
}

void StretchableContainer::detachSettings()
{
    write();
    m_pSettings = nullptr;
}

} // namespace kormi::ui
