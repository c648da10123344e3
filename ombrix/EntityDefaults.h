#pragma once

#include "ombrix/Entity.h"

#include "kormi/Highlander.h"

#include <cstdint>
#include <map>
#include <optional>

namespace ombrix
{
/*  The default states that newly created processors and modulators take on, by key
    (modulators: their chunk id followed by their owners' chunk ids up to the first
    owner that is not a modulator) or by chunk id. A stored block is a 32-bit
    little-endian version followed by the state payload at that version.

    One live instance (Highlander), filled by the editor shell and read on the message
    thread. adapt never carries controller assignments of float parameters into a new
    entity.
*/
class Entity::Defaults : public Highlander<Entity::Defaults>
{
public:
    /** The version given to the states the table stores. */
    int version = 10;
    std::map<juce::String, juce::MemoryBlock> byKey;
    std::map<std::uint32_t, juce::MemoryBlock> byChunk;

    /** The key of a modulator; nothing for any other entity (or null). */
    static std::optional<juce::String> keyOf(Entity const* e);

    /** A chunk id's four bytes read big-endian ("AMPX" is 0x414D5058). */
    static std::uint32_t chunkNumber(juce::String const& chunkId);

    /** Applies the stored default to a new entity; false when none is stored. */
    bool adapt(Entity* e) const;

    /** The value float parameter id of e would take once its stored default were
        applied (the parameter's current value when the stored state does not cover
        it); nothing when no default is stored for e. e itself is not changed: the
        default is applied to a detached copy. Message thread. */
    std::optional<float> valueOf(Entity const& e, unsigned id) const;

    /** Replaces the table with the built-in states used when no defaults file exists. */
    void installBuiltIn();

    /** Fills the table from the defaults file's JSON form ("hierarchy" and "singletons"
        arrays of {"id", "state"} with base64 blocks); fails, leaving it empty, on text
        that does not parse. */
    juce::Result readJson(juce::String const& text);
    juce::String toJson() const;

    /** The defaults file in the library's working folder. */
    static constexpr char const* kFileName = "entities_defaults.json";

    /** Fills the table from file, or from the built-in states when file is unnamed or
        missing. A file that does not parse is logged (critical) and leaves the table
        empty. */
    void load(juce::File const& file);

    /** Makes e's current state the default: under its key (a modulator), else under its
        chunk id; a modulator's block also goes under its chunk id when that has none,
        so kinds placed elsewhere follow the latest choice. */
    void store(Entity const& e);

    /** Writes the whole table to file through a temporary file beside it; false when it
        could not be written (the table keeps its entries). */
    bool save(juce::File const& file) const;

    /** "Set Default" of an entity editor: stores e's state in the live table and
        rewrites the defaults file in folder. Nothing while no table lives (no editor). */
    static void setDefault(Entity const& e, juce::File const& folder);
};
} // namespace ombrix
