#pragma once

#include "vantelo/style/Style.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantelo::ui
{
/*  The "Clone Definition" table: which destination item receives the events of each
    source item when events are cloned between styles. One row per source track (not the
    variations) or per source section; a combo per row chooses a destination item, "Clone
    New ..." (mapped to null) or "Omit Source ..." (taken out of the map). The events base
    section is always omitted. It edits the caller's map in place; exactly one of the two
    maps is given. Message thread.
*/
class CloneInfoComponent : public juce::Component, public juce::TableListBoxModel
{
public:
    static constexpr int CLONE_NEW = -1;
    static constexpr int OMIT = -2;
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;

    CloneInfoComponent(Style::CloneInfo<Track>* tracks, Style::CloneInfo<Style::Section>* sections);
    ~CloneInfoComponent() override;

    void resized() override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected, juce::Component* existing) override;

    /** Applies a combo id to a row: omit, clone new, or the destination item at id - 1. */
    void choose(int row, int id);
    /** The combo id a row's mapping shows. */
    int idOf(int row);

    Style::CloneInfo<Track>* m_pTracks;
    Style::CloneInfo<Style::Section>* m_pSections;
    std::vector<Track*> m_sourceTracks; // the source's main tracks, collected on first count
    bool m_counted = false;
    juce::Label m_label;
    juce::TableListBox m_table { "Clone Definition", this };
};
} // namespace vantelo::ui
