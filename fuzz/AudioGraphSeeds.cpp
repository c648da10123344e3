/*
 * Builds a small audio graph whose returns stand in for the process-wide ones while it lives. The
 * constructor remembers the previous pointer and installs its own; the destructor detaches the
 * root's children and restores it, so overlapping graphs must be destroyed in reverse order. Nodes
 * get their plug-ins from stored objects run through the instance factory.
 */
#include "AudioGraphSeeds.h"

#include "vantelo/audio/InstanceFactory.h"

namespace fuzz
{
Graph::Graph()
    : m_returns(vantelo::AudioSource::Returns::createDefault("Returns")),
      m_previousReturns(vantelo::AudioSource::m_pReturns)
{
    vantelo::AudioSource::m_pReturns = m_returns.get();
    m_root.setName("Root");
}

Graph::~Graph()
{
    // Loops over a copy, since detaching a child can change the root's own list.
    for (auto* child : std::vector<vantelo::AudioSource*>(m_root.getChildren()))
        child->setAudioParent(nullptr, -1);
    vantelo::AudioSource::m_pReturns = m_previousReturns;
}

juce::DynamicObject::Ptr pluginObject(juce::String const& name, int uniqueId)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty("format", "VST3");
    // Keeps the two ids distinct: 1234 gives uid 1235.
    o->setProperty("uid", uniqueId + 1);
    o->setProperty("uniqueId", uniqueId);
    o->setProperty("name", name);
    o->setProperty("bypass", false);
    o->setProperty("program", 0);
    o->setProperty("state", "00ff10ab");
    return o;
}

std::unique_ptr<vantelo::AudioSource> Graph::richNode()
{
    auto& factory = vantelo::InstanceFactory::get();
    auto node = std::make_unique<vantelo::AudioSource>();
    node->setAudioParent(&m_root, -1);
    node->setName("Piano");
    node->setGain(0.7f, false);
    node->setPan(-0.25f);
    node->setInputChannels(0, 1);
    node->setInstrument(factory.createInstrument(*pluginObject("Grand", 1234), nullptr), false);
    node->pushEffect(0, factory.createEffect(*pluginObject("Equaliser", 77), nullptr));
    node->pushEffect(1, factory.createEffect(*pluginObject("Compressor", 78), nullptr));
    auto const& returns = m_returns->getChildren();
    // Needs at least three default returns, as indices 0 and 2 are used.
    node->send(dynamic_cast<vantelo::AudioSource::Return*>(returns[0]), 0.5f);
    node->send(dynamic_cast<vantelo::AudioSource::Return*>(returns[2]), 0.125f);
    return node;
}
} // namespace fuzz
