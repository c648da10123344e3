#pragma once

#include "vantelo/plugins/MemoryPool.h"

namespace vantelo::MemoryPool
{
/*  The exclusive pool ("memory_pool_exclusive.json", no format): keeps a chosen number
    of loaded instances of each of its plug-ins and lends each to one track at a time.
    The prototypes of one plug-in form a group of adjacent entries: "Name (0)" made by
    add(), then "Name (1)", "Name (2)" ... made by instancesOf(). A lent pool instrument
    describes itself as the plug-in itself, so a track stores the real plug-in and its
    own state. Instances stay loaded whether lent or not. Single instance. Message thread.
*/
class Exclusive : public Base, public Highlander<Exclusive>
{
public:
    static constexpr char const* poolFileName = "memory_pool_exclusive.json";

    using Base::add;
    using Base::createInstrument;

    char const* format() const override { return nullptr; }
    char const* fileName() const override { return poolFileName; }
    /** The first prototype of a new group, loaded at once; null (logged) when the plug-in is there already. */
    Prototype* add(juce::PluginDescription const& description) override;
    bool shouldRecallState() const override { return false; }
    bool hasEditor() const override { return true; }
    void getStateInformation(std::shared_ptr<VInstrument> instance, juce::MemoryBlock& destination) override;
    void setStateInformation(std::shared_ptr<VInstrument> instance, void const* data, int size) override;
    void showWindow(std::shared_ptr<VInstrument> instance) const override;
    int getDefaultPrototypeCondition() const override { return 1; }

    /*  A pool instrument on a free instance of the plug-in (first hosting node in order),
        or null when the pool has none free. The pool lock is held for the whole search
        and construction, so two requests never get the same instance.
    */
    std::shared_ptr<VInstrument> createInstrument(juce::PluginDescription const& description);
    /*  Makes the plug-in's group hold `count` (at least 1) prototypes and loaded
        instances, loading or unloading the difference with progress (may be null).
    */
    void instancesOf(juce::PluginDescription const& description, unsigned int count, IProgress* progress);
    /** The number of groups. */
    int countUniqueInstances() const;
};
} // namespace vantelo::MemoryPool
