#pragma once

#include "kormi/midi/EventHolder.h"
#include "kormi/ui/PropertiesTree.h"
#include "vantelo/style/Style.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantelo
{
class Track;
} // namespace vantelo

/*  The property inspector's views of what the editors select, as the properties tree
    shows them: an object's caption is its "obj_tname", an array's its first element;
    leaves are texts, 32- or 64-bit integers, "true"/"false" and decimals as two-decimal
    texts. Each call reads the model once and builds a fresh value. Message thread.
*/
namespace kormi::ui
{
/*  "Midi Events": the selected events in selection order, off events skipped. An on
    event (a note or a pedal) holds its "EventOff" with its partner's time stamp; meta
    events are read within their length (a short one gives no value). After eight
    events "(More)" ends the list when more remain.
*/
template <>
juce::var PropertiesTree::getProperties(juce::SelectedItemSet<kormi::midi::EventHolder const*> const* events) const;

/*  "Style": its file, root chord, the time signature and tempo the arranger plays now
    (4/4 and 120 without an arranger), its ticks per quarter, tracks and sections.
*/
template <>
juce::var PropertiesTree::getProperties(vantelo::Style const* style) const;

/*  "Tracks": for each track in order its instrument, its memory-pool source, its insert
    effects (pre then post, numbered on), its audio settings and its chord-transposition
    rule for the whole style.
*/
template <>
juce::var PropertiesTree::getProperties(std::vector<vantelo::Track const*> const* tracks) const;
} // namespace kormi::ui

namespace vantelo::ui
{
/*  A section as an object labelled title: "Name" (left out when hideName),
    "Timestamp Begin", "Timestamp End" and "Measures". The caller wraps the new object
    (reference count 0) in a juce::var.
*/
juce::DynamicObject* getSectionProperties(Style::Section const* section, juce::String const& title, bool hideName);

/** "Volume": 20 log10(gain) with two decimals and "db", never below -144.50 (a gain of 0 or less). */
juce::String volumeText(float gain);
} // namespace vantelo::ui
