#include "vantelo/cta/CTAContainer.h"

#include "kormi/JSON.h"
#include "vantelo/cta/CTAFree.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
constexpr char const* KEY_MIDDLE = "middle";
constexpr char const* KEY_CHILDREN = "children";
} // namespace

CTAContainer::CTAContainer()
{
    for (auto& c : m_children)
        c = std::make_shared<CTAFree>();
}

std::unique_ptr<CTA> CTAContainer::clone() const
{
    auto copy = std::make_unique<CTAContainer>(*this);
    for (auto& c : copy->m_children)
        c = std::shared_ptr<CTA>(c->clone());
    return copy;
}

bool CTAContainer::isMuted(Chord const* chord) const noexcept
{
    for (auto const& c : m_children)
        if (!c->isMuted(chord))
            return false;
    return true;
}

CTA* CTAContainer::ofNote(int note) const noexcept
{
    if (note < m_middleStart)
        return m_children[LOW].get();
    if (note < m_middleEnd)
        return m_children[MIDDLE].get();
    return m_children[HIGH].get();
}

int CTAContainer::processNote(int note, Chord const& source, KeyNote const& key, Chord const* chord,
                              int transposition) const
{
    return ofNote(note)->processNote(note, source, key, chord, transposition);
}

void CTAContainer::setChild(int index, std::unique_ptr<CTA> rule)
{
    if (index < 0 || index > 2 || rule == nullptr)
        return;
    m_children[(size_t) index] = std::shared_ptr<CTA>(std::move(rule));
}

juce::var CTAContainer::toObject() const
{
    auto result = CTA::toObject();
    auto* object = result.getDynamicObject();
    object->setProperty(KEY_MIDDLE, juce::Array<juce::var> { m_middleStart, m_middleEnd });
    juce::Array<juce::var> children;
    for (auto const& c : m_children)
        children.add(c->toObject());
    object->setProperty(KEY_CHILDREN, children);
    return result;
}

void CTAContainer::readObject(juce::DynamicObject const& object)
{
    CTA::readObject(object);

    if (auto const* middle = object.getProperty(KEY_MIDDLE).getArray(); middle != nullptr && middle->size() == 2)
    {
        m_middleStart = juce::jlimit(0, 128, kormi::jsonInt(middle->getReference(0), m_middleStart));
        m_middleEnd = juce::jlimit(0, 128, kormi::jsonInt(middle->getReference(1), m_middleEnd));
    }

    if (auto const* children = object.getProperty(KEY_CHILDREN).getArray(); children != nullptr)
    {
        for (int i = 0; i < 3 && i < children->size(); ++i)
        {
            auto child = CTA::fromObject(children->getReference(i));
            if (child == nullptr)
                spdlog::warn("Chord transposition container: sub-rule {0} replaced by a free rule", i);
            else
                setChild(i, std::move(child));
        }
    }
}
} // namespace vantelo
