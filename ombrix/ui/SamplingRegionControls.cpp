/*
 * Edits the regions of the selected sounds through nine sliders, a loop mode box and a group menu.
 * update() loads the current sound's region into the widgets without notifying anyone. A slider
 * change is turned into a difference from the current sound's value and applied to every selected
 * sound that still lives, after which the grid is recomputed and update() reads the stored values
 * back. Choosing a group goes through the owner's rebuild(), which also clears the selection.
 */
#include "ombrix/ui/SamplingRegionControls.h"

#include "ombrix/Ahead_v2.h"
#include "ombrix/Instrument.h"
#include "ombrix/Synth.h"
#include "ombrix/Voice.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/LayoutCursor.h"
#include "ombrix/ui/SamplingWaveform.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
using kormi::ui::zsf;

namespace
{
// The constructor names slider i from entry i, and the same index is used as the Field value, so
// the order here must follow that of Field.
char const* const kSliderNames[] = { "C.Key",      "L.Key",    "H.Key",      "L.Vel",   "H.Vel",
                                     "Loop Start", "Loop End", "Smpl Start", "Smpl End" };

/** Rounds halves away from zero. */
int rounded(double v)
{
    return (int) std::round(v);
}

/** The region field of a slider. */
std::int64_t fieldOf(Region const& r, int field)
{
    using F = SamplingComponent::RegionControls::Field;
    // All fields are widened to 64 bits, so small key numbers and long frame positions can share
    // one difference calculation in sliderValueChanged().
    switch (field)
    {
        case F::RootKey: return r.rootKey;
        case F::LowKey: return r.lowKey;
        case F::HighKey: return r.highKey;
        case F::LowVelocity: return r.lowVelocity;
        case F::HighVelocity: return r.highVelocity;
        case F::LoopStart: return r.loop.start;
        case F::LoopEnd: return r.loop.end;
        case F::SampleStart: return r.start;
        default: return r.end;
    }
}

// If lo is greater than hi, lo wins: clampTo(5, 10, 3) first gives 3 and then 10. std::clamp has
// no defined result for such bounds.
template <typename T>
T clampTo(T v, T lo, T hi)
{
    return std::max(lo, std::min(v, hi));
}
} // namespace

SamplingComponent::RegionControls::RegionControls(SamplingComponent* owner)
    : m_owner(owner), m_groupFilter("G.Filter", "Group Filter", GROUP_ICON, juce::Colours::white)
{
    for (int i = 0; i < FIELDS; ++i)
    {
        auto& s = slider(i);
        s.setName(kSliderNames[i]);
        s.setRange(0.0, 127.0, 1.0);
        // A drag therefore counts as one edit on release. This matters most for the sample start,
        // where each edit stops the layer's notes and refills buffers under the instrument lock.
        s.setChangeNotificationOnlyOnRelease(true);
        s.textFromValueFunction = [this, i](double v) -> juce::String {
            if (m_owner->m_samplesMapEditor.m_selectedSounds.empty())
                return "-";
            // The root, low and high key sliders show note names with middle C as octave 3, so 60
            // reads "C3". The others show plain numbers.
            if (i <= HighKey)
                return juce::MidiMessage::getMidiNoteName(rounded(v), true, true, 3);
            return juce::String(rounded(v));
        };
        s.addListener(this);
        addAndMakeVisible(m_sliders[(size_t) i]);
    }

    auto const& palette = editorSkin();
    m_lookAndFeel.setColour(juce::PopupMenu::backgroundColourId, palette.generic_menu_background);
    m_lookAndFeel.setColour(juce::PopupMenu::highlightedBackgroundColourId, palette.generic_menu_selection_background);
    m_lookAndFeel.setColour(juce::PopupMenu::textColourId, palette.generic_menu_font);
    m_loopMode.setLookAndFeel(&m_lookAndFeel);
    // An item's id is the loop mode plus one, because a JUCE combo box reserves id 0 for no
    // selection. The modes are thus 0 for No Loop, 1 for One Shot and 2 for Continuous, although
    // the list shows them in another order.
    m_loopMode.addItem("No Loop", 1);
    m_loopMode.addItem("Continuous", 3);
    m_loopMode.addItem("One Shot", 2);
    m_loopMode.setTextWhenNothingSelected("-");
    m_loopMode.setEnabled(false);
    m_loopMode.onChange = [this] { loopModeChanged(); };
    addAndMakeVisible(m_loopMode);

    m_groupFilter.onClick = [this] {
        int const item = zsf::halfScaled(MENU_ITEM_HEIGHT);
        // The menu is built anew on each click, so it shows the groups of the map that is set at
        // that moment.
        groupMenu().showMenuAsync(
            juce::PopupMenu::Options().withStandardItemHeight(item).withParentComponent(getTopLevelComponent()));
    };
    addAndMakeVisible(m_groupFilter);
}

SamplingComponent::RegionControls::~RegionControls()
{
    // JUCE requires that no component still uses a LookAndFeel when it is destroyed, so the box
    // lets go of it first.
    m_loopMode.setLookAndFeel(nullptr);
}

void SamplingComponent::RegionControls::update()
{
    if (auto const sound = m_owner->currentSound())
    {
        // The ranges are set before the values, since a JUCE slider limits a value to the range it
        // has at that time.
        double const length = (double) sound->length();
        slider(LoopStart).setRange(0.0, length, 1.0);
        slider(LoopEnd).setRange(0.0, length, 1.0);
        slider(SampleStart).setRange(0.0, (double) START_RANGE, 1.0);
        // The end slider covers the last START_RANGE frames of the sound. For a shorter sound the
        // max makes the lower bound 0 instead of a negative number.
        slider(SampleEnd).setRange(std::max(length, (double) START_RANGE) - START_RANGE, length, 1.0);
        auto const& r = *sound->region();
        // Without dontSendNotification these calls would come back into sliderValueChanged() and
        // be treated as edits.
        for (int i = 0; i < FIELDS; ++i)
            slider(i).setValue((double) fieldOf(r, i), juce::dontSendNotification);
        m_loopMode.setSelectedId(r.loop.mode + 1, juce::dontSendNotification);
        m_loopMode.setEnabled(true);
    }
    else
    {
        // Id 0 selects nothing, which makes the box show its "-" text.
        m_loopMode.setSelectedId(0, juce::dontSendNotification);
        m_loopMode.setEnabled(false);
    }
    for (auto& s : m_sliders)
        s.repaint();
}

void SamplingComponent::RegionControls::sliderValueChanged(juce::Slider* changed)
{
    auto& editor = m_owner->m_samplesMapEditor;
    auto const current = m_owner->currentSound();
    if (editor.m_selectedSounds.empty() || current == nullptr)
        return;
    auto const map = editor.m_samplesMap.lock();
    if (map == nullptr)
        return;
    int field = -1;
    for (int i = 0; i < FIELDS; ++i)
        if (&slider(i) == changed)
            field = i;
    if (field < 0)
        return;
    // The difference is taken before the loop, because the loop changes the current sound too. If
    // its root key is 60 and the slider goes to 62, d is 2, and another selected sound with root
    // key 40 moves to 42.
    auto const d = (std::int64_t) rounded(changed->getValue()) - fieldOf(*current->region(), field);

    // Shared pointers keep the sounds alive through both the edit and the buffer refill; expired
    // entries are dropped here.
    std::vector<std::shared_ptr<Sound>> selected;
    for (auto const& w : editor.m_selectedSounds)
        if (auto s = w.lock())
            selected.push_back(std::move(s));

    // The frame positions come last in Field, from LoopStart on. They are the values that call for
    // a waveform repaint below.
    bool const frames = field >= LoopStart;
    for (auto const& sound : selected)
    {
        auto& r = *sound->region();
        auto const length = sound->length();
        switch (field)
        {
            case RootKey: r.rootKey = clampTo<std::int32_t>(r.rootKey + (std::int32_t) d, 0, 127); break;
            case LowKey:
            {
                int const n = r.lowKey + (int) d;
                // A low key above the high key is refused for this sound, while the other selected
                // sounds may still move.
                if (n > r.highKey)
                    break;
                // Lowering the key makes room in sounds that end directly below and have the same
                // velocity range. With this sound at 60..72 and a neighbour at 48..59, d = -4
                // gives 56..72 and 48..55. The neighbour keeps at least its own low key. This runs
                // before r.lowKey is written, because the match uses the old value. Raising the
                // low key moves no neighbour.
                if (n < r.lowKey)
                    for (auto const& other : map->sounds)
                    {
                        auto& o = *other->region();
                        if (other == sound || o.highKey != r.lowKey - 1 || o.lowVelocity != r.lowVelocity
                            || o.highVelocity != r.highVelocity)
                            continue;
                        o.lowKey = std::max(o.lowKey, 0);
                        o.highKey = std::max(o.lowKey, std::min(std::max(o.lowKey, o.highKey + n - r.lowKey), 127));
                        other->createKeysMap();
                    }
                int const high = r.highKey;
                r.lowKey = std::max(n, 0);
                r.highKey = std::max(r.lowKey, std::min(std::max(n, high), 127));
                sound->createKeysMap();
                break;
            }
            case HighKey:
            {
                int const n = r.highKey + (int) d;
                if (n < r.lowKey)
                    break;
                // The mirror case, for sounds that start directly above. With this sound at 48..59
                // and a neighbour at 60..72, d = 3 gives 48..62 and 63..72.
                if (n > r.highKey)
                    for (auto const& other : map->sounds)
                    {
                        auto& o = *other->region();
                        if (other == sound || o.lowKey != r.highKey + 1 || o.lowVelocity != r.lowVelocity
                            || o.highVelocity != r.highVelocity)
                            continue;
                        // Here the neighbour's high key is pushed along if need be: one at 60..61
                        // that has to start at 63 becomes 63..63 rather than vanishing.
                        int const k = o.lowKey + n - r.highKey;
                        o.lowKey = std::max(k, 0);
                        o.highKey = std::max(o.lowKey, std::min(std::max(k, o.highKey), 127));
                        other->createKeysMap();
                    }
                r.lowKey = std::max(r.lowKey, 0);
                r.highKey = std::max(r.lowKey, std::min(std::max(n, r.lowKey), 127));
                sound->createKeysMap();
                break;
            }
            // Velocity limits are set through the map, which receives the sound and the shifted
            // value, instead of being written to the region here.
            case LowVelocity: map->setLowVel(sound.get(), r.lowVelocity + (int) d); break;
            case HighVelocity: map->setHighVel(sound.get(), r.highVelocity + (int) d); break;
            // A start moved past the end takes the end with it. In a sound of 1000 frames with a
            // loop of 100..200, d = 150 gives 250..250.
            case LoopStart:
            {
                auto const n = r.loop.start + d;
                auto const end = r.loop.end;
                r.loop.start = std::max<std::int64_t>(n, 0);
                r.loop.end = std::max(r.loop.start, std::min(std::max(n, end), length));
                break;
            }
            // The end stops at the start and does not push it: for a loop of 100..200, d = -150
            // gives 100..100.
            case LoopEnd:
            {
                auto const start = r.loop.start;
                r.loop.start = std::max<std::int64_t>(start, 0);
                r.loop.end = std::max(r.loop.start, std::min(std::max(r.loop.end + d, start), length));
                break;
            }
            // The sample range follows the same pattern as the loop: the start can push the end,
            // while the end stops at the start.
            case SampleStart:
            {
                auto const n = r.start + d;
                auto const end = r.end;
                r.start = std::max<std::int64_t>(n, 0);
                r.end = std::max(r.start, std::min(std::max(n, end), length));
                break;
            }
            case SampleEnd:
            {
                auto const start = r.start;
                r.start = std::max<std::int64_t>(start, 0);
                r.end = std::max(r.start, std::min(std::max(r.end + d, start), length));
                break;
            }
            default: break;
        }
    }
    if (frames)
        m_owner->m_pWaveform->repaint();
    if (field == SampleStart)
        if (auto* instrument = m_owner->m_hierarchy.instrument.get())
        {
            // The read-ahead start buffers hold the frames from the old start: refill
            // them while nothing plays.
            Instrument::Lock lock(instrument);
            if (auto* layer = m_owner->m_hierarchy.layer)
                layer->allNotesOff(0, Voice::Kill);
            // Each moved sound is refilled, not just the current one. Sounds without such a buffer
            // are skipped.
            for (auto const& sound : selected)
                if (auto* buffer = sound->getAhead_v2Buffer())
                    buffer->populateReadyBuffer(sound.get());
        }
    if (!map->embedded)
        map->modified = true;
    editor.computeRegionRects();
    editor.repaint();
    // This puts the stored values back into the sliders after limits or refusals. Dragging the low
    // key of a 60..72 sound to 80 changes nothing, and the slider returns to 60.
    update();
}

void SamplingComponent::RegionControls::loopModeChanged()
{
    auto const map = m_owner->m_samplesMapEditor.m_samplesMap.lock();
    if (map == nullptr)
        return;
    // With nothing selected the id is 0 and the mode -1, so the regions stay as they are. Unlike
    // the sliders, the mode is written as the same absolute value to each selected sound.
    int const mode = m_loopMode.getSelectedId() - 1;
    if (mode < 0)
        return;
    for (auto const& w : m_owner->m_samplesMapEditor.m_selectedSounds)
        if (auto s = w.lock())
            s->region()->loop.mode = mode;
    if (!map->embedded)
        map->modified = true;
    update();
}

juce::PopupMenu SamplingComponent::RegionControls::groupMenu()
{
    juce::PopupMenu menu;
    auto const map = m_owner->m_samplesMapEditor.m_samplesMap.lock();
    if (map == nullptr || map->groupNames.empty())
    {
        menu.addItem(1, "No Available Groups", false, false);
        return menu;
    }
    auto* owner = m_owner;
    // The menu is shown asynchronously, so the callback holds the map by shared pointer and keeps
    // it alive while the menu is open. The group is set before the rebuild, so the refreshed view
    // already uses it.
    auto choose = [owner, map](int group) {
        map->currentGroup = group;
        owner->rebuild(owner->m_hierarchy, map);
    };
    for (size_t i = 0; i < map->groupNames.size(); ++i)
        menu.addItem(map->groupNames[i], true, map->currentGroup == (int) i, [choose, i] { choose((int) i); });
    menu.addSeparator();
    // currentGroup is an index into groupNames, and -1 stands for all groups.
    menu.addItem("All", true, map->currentGroup == -1, [choose] { choose(-1); });
    return menu;
}

void SamplingComponent::RegionControls::paint(juce::Graphics& g)
{
    g.setColour(editorSkin().sampling_controls_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), zsf::scaled(8.0f));
}

void SamplingComponent::RegionControls::resized()
{
    int const w = getWidth(), h = getHeight();
    int const m = zsf::scaled(INSET);
    juce::Rectangle<int> const area(m, m, std::max(0, w - 2 * m), std::max(0, h - 2 * m));
    int const width = zsf::scaled(SLIDER_WIDTH);
    int const gap = zsf::scaled(GAP);
    LayoutCursor x { area.getX(), area.getWidth() };
    for (int i = 0; i < FIELDS; ++i)
    {
        m_sliders[(size_t) i].setBounds(x.position, area.getY(), width, area.getHeight());
        x.advance(width + gap);
        // The wider space separates the root key, the key range, the velocity range and the frame
        // positions. It comes on top of the normal gap, making three gaps in all.
        if (i == RootKey || i == HighKey || i == HighVelocity)
            x.advance(2 * gap);
    }
    x.advance(2 * gap);
    m_loopMode.setBounds(x.position, m, width, area.getHeight());

    // The button is a square as high as the panel less its insets. Its right edge lies
    // FILTER_RIGHT, after scaling, in from the inner right edge, or at the left inset when the
    // panel is narrower than that.
    int const n = zsf::scaled(FILTER_INSET);
    int const side = std::max(0, h - 2 * n);
    int const inner = std::max(0, w - 2 * n);
    int const q = inner - std::min(inner, zsf::scaled(FILTER_RIGHT));
    m_groupFilter.setBounds(n + q - side, n, side, side);
}
} // namespace ombrix::ui
