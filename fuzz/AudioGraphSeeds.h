#pragma once

#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/Returns.h"

#include <memory>

/*  A small audio graph for the source-object harnesses: a root node with the
    system-wide returns, so that stored sends find their returns by name, and a node
    with a stand-in instrument, effects in both chains and sends (made by the default
    plug-in factory from stored plug-in objects, as when a plug-in cannot be loaded).
*/
namespace fuzz
{
class Graph
{
public:
    Graph();
    ~Graph();

    vantelo::AudioSource& root() { return m_root; }

    /** A node under the root with every part of a strip set. */
    std::unique_ptr<vantelo::AudioSource> richNode();

private:
    std::unique_ptr<vantelo::AudioSource::Returns> m_returns;
    vantelo::AudioSource::Returns* m_previousReturns;
    vantelo::AudioSource m_root;
};

/** A stored plug-in object as the factory writes it. */
juce::DynamicObject::Ptr pluginObject(juce::String const& name, int uniqueId);
} // namespace fuzz
