/*
 * Builds the tree of triggerable functions from a fixed table and tells continuous functions from
 * buttons. The table stores groups of Series, each a compact run of captions with consecutive ids;
 * createControllersRootItem() expands them one by one and lets the factory decide which rows
 * exist. The numbered style sections are the one part whose length comes from a setting. Ids
 * connect the table with isContinuousFunction() and with the stored assignments, so a change to
 * one must be carried through to the other.
 */
#include "vantelo/ui/settings/ControllersCatalogue.h"

#include "vantelo/settings/Options.h"

namespace vantelo::ui
{
namespace
{
namespace catalogue
{
// Caps the setting, so that however large it is, the section ids cannot run past
// style_section_base + 128.
constexpr int kMaxStyleSections = 128;

/** A row, or a numbered series: captions prefix + n (or the listed captions), ids first + n - 1. */
struct Series
{
    // When filled, this decides the text and the prefix is ignored; count must then equal its
    // size, as named() ensures.
    juce::StringArray captions; // one caption per row; empty: prefix + number
    char const* prefix = nullptr;
    int count = 1;
    // Later rows add their index: "Pad " with first 114 and count 4 covers ids 114 to 117.
    int first = 0;
};

Series row(char const* caption, int id)
{
    return { juce::StringArray(caption), nullptr, 1, id };
}
Series numbered(char const* prefix, int count, int first)
{
    return { {}, prefix, count, first };
}
Series named(juce::StringArray captions, int first)
{
    return { captions, nullptr, captions.size(), first };
}
// The number sits inside the caption, which prefix + number cannot express, so the captions are
// spelled out: "T", " Volume", 16, 319 gives "T1 Volume" (319) to "T16 Volume" (334).
Series numberedWith(char const* prefix, char const* suffix, int count, int first)
{
    juce::StringArray captions;
    for (int n = 1; n <= count; ++n)
        captions.add(juce::String(prefix) + juce::String(n) + suffix);
    return named(captions, first);
}

struct Group
{
    char const* caption;
    std::vector<Series> rows;
    bool styleSections = false; // the numbered style sections follow the rows
};

// The table is built once, on first use, and its order is the order of the tree. Captions are not
// unique: "Master Volume" appears with ids 396, 318, 353, 374 and 385, and "Back" with 80 and 62,
// so a function is identified by its id. Series leave gaps between them, for example intros end at
// 262 and mains start at 264; lengthening a series must not run into the next one.
std::vector<Group> const& groups()
{
    static std::vector<Group> const table = {
        { "Modifiers", { numbered("Mod ", 3, 1) } },
        { "Generic", { row("Midi Panic", 400) } },
        { "Midi Editor",
          { row("Start Recording", 401), row("Toggle Selection/Edit", 402), row("Toggle Snap", 409),
            row("Horizontal Zoom (+)", 403), row("Horizontal Zoom (-)", 404), row("Vertical Zoom (+)", 405),
            row("Vertical Zoom (-)", 406), row("Grid Size (+)", 407), row("Grid Size (-)", 408),
            row("Toggle Triplet", 410), row("Quantize", 411) } },
        { "Player",
          { row("Fade In", 11), row("Fade Out", 12), row("Tap Tempo", 13), row("Syncro Start", 7),
            row("Syncro Stop", 8), row("Play", 5), row("Toggle Play", 6), row("Stop", 10), row("Bass On/Off", 19),
            row("Arranger On/Off", 15), row("Memory On/Off", 16), row("Chords Seek Mode", 17),
            row("Chords Seek Locked", 18), row("Record", 14), row("Semi Bar", 9) } },
        { "Tempo", { row("Tempo", 20), row("Tempo Up", 21), row("Tempo Down", 22), row("Tempo Lock", 23) } },
        { "Transposition", { row("Transposition", 24), row("Transposition Up", 25), row("Transposition Down", 26) } },
        { "Views",
          { named({ "Styles", "Instruments", "Presets", "Banks", "Songs", "Audio", "Lyrics", "Patterns", "Melody",
                    "Physical", "Lyrics Viewer", "Pads" },
                  27),
            numbered("Page ", 16, 81), row("Group Pages Prev", 98), row("Group Pages Next", 99), row("Page Prev", 100),
            row("Page Next", 101), row("Back", 80), numbered("File ", 16, 63), row("Lyrics Scroll Next", 102),
            row("Lyrics Scroll Prev", 103) } },
        { "Encoders Navigation",
          { row("Select", 61), row("Back", 62),
            named({ "Styles", "Instruments", "Presets", "Banks", "Songs", "Audio", "Lyrics" }, 44) } },
        { "Style Sections (by index)", { row("Prev Style Section", 124), row("Next Style Section", 125) }, true },
        { "Style Sections (by group)",
          { numbered("Style Intro ", 8, 255), numbered("Style Main ", 16, 264), numbered("Style Fill In ", 8, 281),
            numbered("Style Ending ", 8, 290) } },
        { "Bank Memories", { row("Prev Memory", 299), row("Next Memory", 300), numbered("Bank Memory ", 16, 301) } },
        { "Style Memories", { numbered("Style Memory ", 4, 109) } },
        { "Pads", { numbered("Pad ", 4, 114), numbered("Pad Syncro ", 4, 119) } },
        { "Mixer", { row("Master Volume", 396) } },
        { "Style Tracks",
          { row("Master Volume", 318), numberedWith("T", " Volume", 16, 319), numberedWith("T", " Mute", 16, 336) } },
        { "Melody Tracks",
          { row("Master Volume", 353), named({ "LH Volume", "RH1 Volume", "RH2 Volume", "RH3 Volume" }, 354),
            named({ "LH Mute", "RH1 Mute", "RH2 Mute", "RH3 Mute" }, 359),
            named({ "LH Octave Up", "RH1 Octave Up", "RH2 Octave Up", "RH3 Octave Up" }, 364),
            named({ "LH Octave Down", "RH1 Octave Down", "RH2 Octave Down", "RH3 Octave Down" }, 369) } },
        { "Physical Tracks",
          { row("Master Volume", 374), numberedWith("T", " Volume", 4, 375), numberedWith("T", " Mute", 4, 380) } },
        { "Pads Tracks",
          { row("Master Volume", 385), numberedWith("Pad ", " Volume", 4, 386),
            numberedWith("Pad ", " Mute", 4, 391) } },
        { "Virtual Keyboard", { row("Split Chords/Melody", 397), row("Octave Up", 398), row("Octave Down", 399) } },
    };
    return table;
}
} // namespace catalogue
} // namespace

// Both ends of each range are included, and the ranges follow the table: 318 to 334 is the style
// tracks' master plus "T1 Volume" to "T16 Volume", while the mutes from 336 on are buttons. The
// map editor uses the answer to decide whether an off value is learned and shown, and the settings
// dialog to decide whether button options are offered. A new volume or encoder function must be
// added here too, or it is handled as a button.
bool isContinuousFunction(int id)
{
    auto in = [id](int first, int last) { return id >= first && id <= last; };
    return id == 20 || id == 24 || in(44, 59) || in(318, 334) || in(353, 357) || in(374, 378) || in(385, 389)
           || id == 396 || id == 397;
}

KeyMapTree::DataItem* createControllersRootItem(ControllerRowFactory const& factory)
{
    using catalogue::Series;
    auto root = std::make_unique<KeyMapTree::DataItem>("Root", 0, KeyMapTree::GROUP_ID);
    // A setting of 200 yields 128 sections; 0 or less yields none, through the test further down.
    int const sections =
        std::min(Settings::getInt(Settings::Id::max_midi_map_style_sections), catalogue::kMaxStyleSections);
    for (auto const& g : catalogue::groups())
    {
        auto group = std::make_unique<KeyMapTree::DataItem>(g.caption, 0, KeyMapTree::GROUP_ID);
        auto add = [&](juce::String const& caption, int id) {
            // An empty factory is tolerated and makes no rows, which leaves the root without
            // groups.
            if (auto* item = factory ? factory(caption, id) : nullptr)
                group->push(item);
        };
        auto addSeries = [&](Series const& s) {
            // Captions count from 1 and ids from first, so n = 0 of "Mod " gives "Mod 1" with id
            // 1.
            for (int n = 0; n < s.count; ++n)
                add(s.captions.isEmpty() ? juce::String(s.prefix) + juce::String(n + 1) : s.captions[n], s.first + n);
        };
        for (auto const& s : g.rows)
            addSeries(s);
        // The sections come after the group's fixed rows, so "Prev Style Section" and "Next Style
        // Section" stay on top.
        if (g.styleSections && sections >= 1)
            addSeries(
                catalogue::numbered("Style Section ", sections, MidiController::Functional::style_section_base + 1));
        // Ownership passes to the root only for a group with rows; an empty one is destroyed with
        // its unique_ptr.
        if (!group->m_children.empty())
            root->push(group.release());
    }
    return root.release();
}
} // namespace vantelo::ui
