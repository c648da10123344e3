#pragma once

#include "kormi/Highlander.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vantelo::Settings
{
/*  The settings JSON side file ("vantelo.jconfig" beside "vantelo.settings"): objects
    that keep part of their state as JSON register a Writer, and save() lets every
    writer fill the root object before the file is written.

    The root always holds an object: an empty one when the file is absent (a fresh
    install can write it) or unreadable (the reason is logged and the bad file is kept
    beside it as "<name>.unreadable"). Message thread only.
*/
class Json : public Highlander<Json>
{
public:
    class Writer
    {
    public:
        /** A destroyed writer unregisters itself from the live side file. */
        virtual ~Writer();
        /** Adds or replaces this writer's own keys in the root object (never null). */
        virtual void writeJConfig(juce::DynamicObject* root) const = 0;
    };

    /** Reads the file at once. */
    explicit Json(juce::File file);
    ~Json() override;

    juce::File const& getFile() const noexcept { return m_file; }

    /** The root value, a var holding a juce::DynamicObject. */
    juce::var const& getRoot() const noexcept { return m_root; }
    juce::DynamicObject* getRootObject() const noexcept { return m_root.getDynamicObject(); }

    /** Writers are called in registration order; adding one twice does nothing. */
    void addWriter(Writer* writer);
    void removeWriter(Writer* writer);

    /** Lets every writer fill the root, then writes the file (replaced only once the new
        content is complete). False when the file cannot be written (logged). */
    bool save();

    /** Reads the file again, replacing the root. */
    void reload();

private:
    juce::File m_file;
    juce::var m_root;
    std::vector<Writer*> m_writers;
};
} // namespace vantelo::Settings
