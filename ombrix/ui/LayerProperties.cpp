/*
 * Edits one layer's playing parameters and its list of sample maps. Control runs two ways:
 * update() copies the layer's state into the controls without notifications, and the controls'
 * callbacks write user changes back, taking the instrument's lock where sounding notes must be
 * stopped. The layer is reached through the tree item as a raw pointer, so menu callbacks, which
 * may run much later, first check that the instrument still contains it. The nested list box is
 * its own model and passes its selected map to the editor's sampling view.
 */
#include "ombrix/ui/LayerProperties.h"

#include "ombrix/Chain.h"
#include "ombrix/FileUtils.h"
#include "ombrix/Instrument.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Synth.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/PluginEditor.h"
#include "ombrix/ui/skin.h"

#include "kormi/ui/TooltipWindow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ombrix::ui
{
namespace
{
using layer_panels::chainForNote;
using layer_panels::MENU_ITEM_HEIGHT;
int half(int size)
{
    return layer_panels::hz(size);
}
float half(float size)
{
    return layer_panels::hz(size);
}

// One stop of the polyphony slider: the text shown, the value written to PolyMode and the voice
// count passed to setPolyphony.
struct PolyphonyPosition
{
    char const* text;
    int mono;
    int polyphony;
};
// The index is the slider's value, so this table, the slider's range 0 to 7 and the numbers
// returned by positionForLayer must change together. Position 3 writes mode 0 and 16 voices;
// position 0 writes mode 1 and still asks for 32 voices.
constexpr std::array<PolyphonyPosition, 8> kPolyphonyPositions { { { "1", 1, 32 },
                                                                   { "4", 0, 4 },
                                                                   { "8", 0, 8 },
                                                                   { "16", 0, 16 },
                                                                   { "32", 0, 32 },
                                                                   { "64", 0, 64 },
                                                                   { "96", 0, 96 },
                                                                   { "128", 0, 128 } } };

// The index is compared with the InterMode value and cast to Interpolator::Type, so the order must
// match that enum.
constexpr std::array<char const*, 3> kInterpolationNames { "Linear", "Lagrange", "Catmull-Rom" };

/** Writes value into the layer's int parameter and makes the calls of a change. */
void writeInt(Entity& entity, unsigned id, int value)
{
    if (auto* p = entity.intParameter(id))
    {
        // The value is stored before announce, so whoever is told of the change reads the new one.
        // It is not clamped here: callers pass a value within the parameter's range. An unknown id
        // does nothing.
        p->value = value;
        entity.announce(p);
    }
}

/** A column of rows: each step moves down by at most what is left. */
struct RowCursor
{
    // y is the top of the next row and h the height left below it. From y 7 and h 10, advance(22)
    // gives y 17 and h 0, and later rows then share that y.
    int y, h;
    void advance(int step)
    {
        int const d = std::min(h, step);
        y += d;
        h -= d;
    }
};

bool containsLayer(Instrument const* instrument, Synth const* layer)
{
    if (instrument == nullptr || layer == nullptr)
        return false;
    // Compares addresses and never dereferences layer, so it may be asked about a layer that has
    // since been deleted. Callbacks holding a raw layer pointer must call it before they use that
    // pointer.
    return std::any_of(instrument->layers.begin(), instrument->layers.end(),
                       [layer](auto const& l) { return l.get() == layer; });
}
} // namespace

//==============================================================================
LayersComponent::LayerProperties::LayerProperties(Item* item)
    : m_pItem(item), m_polyphony(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
      m_transposition(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
      m_bend(juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox)
{
    m_pChainProperties = std::make_unique<ChainProperties>(this);

    for (auto* slider : { &m_polyphony, &m_transposition, &m_bend })
    {
        // With the wheel disabled, scrolling over the panel cannot change a parameter by accident.
        slider->setScrollWheelEnabled(false);
        slider->m_pTooltipWindow = kormi::ui::TooltipWindow::instance();
    }
    // The slider's values are indices into kPolyphonyPositions, not voice counts.
    m_polyphony.setRange(0.0, 7.0, 1.0);
    m_polyphony.onValueChange = [this] { polyphonyChanged(); };
    m_polyphony.textFromValueFunction = [](double v) { return polyphonyText(v); };

    // The range comes from the layer's own parameter; without a layer the slider keeps its default
    // range.
    if (auto const* p = layer() != nullptr ? layer()->intParameter(Synth::Transposition) : nullptr)
        m_transposition.setRange((double) p->minimum, (double) p->maximum, (double) p->step);
    m_transposition.onValueChange = [this] { transpositionChanged(); };
    m_transposition.textFromValueFunction = [](double v) { return juce::String(juce::roundToInt(v)) + "st"; };

    m_bend.setRange(-12.0, 12.0, 1.0);
    m_bend.onValueChange = [this] { bendChanged(); };
    m_bend.m_rangeFormatter = [](double lo, double hi) {
        return juce::String(juce::roundToInt(lo)) + "st, " + juce::String(juce::roundToInt(hi)) + "st";
    };

    m_pitchTracking.onClick = [this] { flip(Synth::PitchTracking); };
    m_neglectSustain.onClick = [this] { flip(Synth::NeglectSustain); };

    m_maps.m_fontHeight = 13.0f;
    // The menu is built anew on each call, so its ticks follow the layer's current state. A plain
    // click instead opens the library in mode 1, as "Add Samples Map..." does.
    m_maps.m_menuProvider = [this] { return std::make_shared<juce::PopupMenu>(mapsMenu()); };
    m_maps.m_onClick = [this] {
        if (auto* editor = findParentComponentOfClass<PluginEditor>())
            editor->showSamplingLibrary(1);
    };
    m_maps.m_parentProvider = [this]() -> juce::Component* { return getPluginEditor(); };
    m_maps.m_onResult = [](int) {};

    m_pList = std::make_unique<MultiSamplesListBox>(item);

    m_interpolation.m_fontHeight = 13.0f;
    m_interpolation.m_menuProvider = [this] { return std::make_shared<juce::PopupMenu>(interpolationMenu()); };
    m_interpolation.m_parentProvider = [this]() -> juce::Component* { return getPluginEditor(); };
    m_interpolation.m_onResult = [](int) {};

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &m_polyphonyLabel, &m_polyphony, &m_transpositionLabel, &m_transposition, &m_bendLabel, &m_bend,
             &m_pitchTracking, &m_neglectSustain, &m_maps, m_pList.get(), &m_interpolation, m_pChainProperties.get() })
        addAndMakeVisible(c);
}

LayersComponent::LayerProperties::~LayerProperties()
{
    // The chain panel was given this object as its parent, so it is destroyed while the other
    // members still stand.
    m_pChainProperties.reset();
    m_pList.reset();
}

Synth* LayersComponent::LayerProperties::layer() const
{
    // A borrowed pointer: the instrument owns the layer, and the result is null when there is no
    // item.
    return m_pItem != nullptr ? m_pItem->m_hierarchy.layer : nullptr;
}

bool LayersComponent::LayerProperties::percussion() const
{
    auto const& instrument = m_pItem != nullptr ? m_pItem->m_hierarchy.instrument : nullptr;
    return instrument != nullptr && (instrument->kindFlags & Instrument::percussion) != 0;
}

PluginEditor* LayersComponent::LayerProperties::editorFromTree() const
{
    // The search starts at the tree that owns the item, so it does not depend on this panel being
    // attached to a parent.
    return m_pItem != nullptr ? m_pItem->m_owner.findParentComponentOfClass<PluginEditor>() : nullptr;
}

PluginEditor* LayersComponent::LayerProperties::getPluginEditor()
{
    return editorFromTree();
}

void LayersComponent::LayerProperties::repaintLayerButton()
{
    if (m_pItem != nullptr)
        m_pItem->m_owner.repaint();
}

juce::String LayersComponent::LayerProperties::polyphonyText(double position)
{
    int const i = juce::roundToInt(position);
    return i >= 0 && i < (int) kPolyphonyPositions.size() ? kPolyphonyPositions[(size_t) i].text : "64";
}

int LayersComponent::LayerProperties::positionForLayer(Synth const& layer)
{
    // The mode is tested first because position 0 also asks for 32 voices and would otherwise read
    // as position 4.
    if (layer.intValue(Synth::PolyMode) == 1)
        return 0;
    // The layer's count includes kReserveVoices on top of the chosen polyphony, so 16 plus the
    // reserve maps to position 3. A count of 64 plus the reserve, like one that fits no stop,
    // falls to position 5, shown as "64".
    switch (layer.numVoices())
    {
        case 4 + Synth::kReserveVoices: return 1;
        case 8 + Synth::kReserveVoices: return 2;
        case 16 + Synth::kReserveVoices: return 3;
        case 32 + Synth::kReserveVoices: return 4;
        case 96 + Synth::kReserveVoices: return 6;
        case 128 + Synth::kReserveVoices: return 7;
        default: return 5;
    }
}

// Copies the layer's state into the controls. Each value is set with dontSendNotification:
// otherwise merely showing the panel would run the change handlers, and polyphonyChanged, for one,
// kills the sounding notes.
void LayersComponent::LayerProperties::update()
{
    auto* l = layer();
    if (l == nullptr)
        return;
    bool const perc = percussion();
    m_polyphony.setValue(positionForLayer(*l), juce::dontSendNotification);

    m_transposition.setVisible(!perc);
    m_transpositionLabel.setVisible(!perc);
    m_transposition.setValue(l->intValue(Synth::Transposition), juce::dontSendNotification);

    // Only whole semitones within -12..12 can be shown; the stored range is left as it
    // is (showing the panel must not replace it by the snapped values).
    m_bend.setVisible(!perc);
    m_bendLabel.setVisible(!perc);
    m_bend.setMinAndMaxValues(l->bendDown, l->bendUp, juce::dontSendNotification);

    m_pitchTracking.setVisible(!perc);
    m_pitchTracking.setToggleState(l->intValue(Synth::PitchTracking) != 0, juce::dontSendNotification);
    m_neglectSustain.setVisible(!perc);
    m_neglectSustain.setToggleState(l->intValue(Synth::NeglectSustain) != 0, juce::dontSendNotification);

    m_maps.setText("Sample Maps (" + juce::String((int) l->sounds.maps.size()) + ")", false);

    // updateContent runs before the selected row is read below, because it drops a selection that
    // lies beyond the current number of rows.
    m_pList->updateContent();
    m_pList->repaint();
    auto* editor = editorFromTree();
    if (editor != nullptr)
    {
        // The list has one blank row after the maps, and getSelectedRow gives -1 when nothing is
        // selected; both cases show the sampling view without a map.
        int const r = m_pList->getSelectedRow(0);
        auto const& maps = l->sounds.maps;
        editor->m_samplingView.rebuild(m_pItem->m_hierarchy,
                                       r >= 0 && r < (int) maps.size() ? maps[(size_t) r] : nullptr);
    }

    int const mode = l->intValue(Synth::InterMode);
    // A mode outside the name table leaves just the prefix "I: ".
    m_interpolation.setText("I: "
                                + juce::String(mode >= 0 && mode < (int) kInterpolationNames.size()
                                                   ? kInterpolationNames[(size_t) mode]
                                                   : ""),
                            false);

    if (m_pChainProperties != nullptr)
    {
        // Without an editor there is no selected note, so the chains are looked up for note 0.
        int const note = editor != nullptr ? editor->m_samplingView.selectedNoteNumber() : 0;
        Hierarchy h;
        h.instrument = m_pItem->m_hierarchy.instrument;
        h.layer = l;
        h.entity = l;
        h.chain = chainForNote(l->chains, note);
        h.postChain = chainForNote(l->inserts, note);
        m_pChainProperties->update(h);
    }
}

void LayersComponent::LayerProperties::polyphonyChanged()
{
    int const i = juce::roundToInt(m_polyphony.getValue());
    auto* l = layer();
    auto const instrument = m_pItem != nullptr ? m_pItem->m_hierarchy.instrument : nullptr;
    if (l != nullptr && instrument != nullptr && i >= 0 && i < (int) kPolyphonyPositions.size())
    {
        auto const& position = kPolyphonyPositions[(size_t) i];
        // The mode is written, and its change announced, before the lock is taken, so listeners do
        // not run inside it.
        writeInt(*l, Synth::PolyMode, position.mono);
        // Stopping the notes and changing the voice count share one lock, so code that takes the
        // same lock cannot start a note in between. The notes go first because setPolyphony
        // changes the voices they sound on.
        Instrument::Lock lock(instrument.get());
        l->allNotesOff(0, Voice::Kill);
        l->setPolyphony(instrument.get(), position.polyphony);
        if (!percussion() && !l->chains.empty())
            l->chains.front()->createSubscribers();
    }
    repaintLayerButton();
}

void LayersComponent::LayerProperties::transpositionChanged()
{
    auto* l = layer();
    auto const instrument = m_pItem != nullptr ? m_pItem->m_hierarchy.instrument : nullptr;
    if (l == nullptr || instrument == nullptr)
        return;
    {
        // Notes of every layer are faded, not just those of the edited one. The block ends before
        // writeInt, which releases the lock before the change is announced.
        Instrument::Lock lock(instrument.get());
        for (auto const& other : instrument->layers)
            other->allNotesOff(0, Voice::Fade);
    }
    writeInt(*l, Synth::Transposition, juce::roundToInt(m_transposition.getValue()));
}

void LayersComponent::LayerProperties::bendChanged()
{
    auto* l = layer();
    if (l == nullptr)
        return;
    int const lo = juce::roundToInt(m_bend.getMinValue());
    int const hi = juce::roundToInt(m_bend.getMaxValue());
    // The range must contain 0: -2 to 2 is stored, while 3 to 7 puts the thumbs back on the stored
    // values. That reset sends no notification, so it does not call this handler again.
    if (lo <= 0 && hi >= 0)
    {
        l->bendDown = (float) lo;
        l->bendUp = (float) hi;
    }
    else // a range that leaves out 0 is refused
        m_bend.setMinAndMaxValues(l->bendDown, l->bendUp, juce::dontSendNotification);
}

void LayersComponent::LayerProperties::flip(unsigned id)
{
    // The new value comes from the stored parameter, not from the button: 0 becomes 1 and anything
    // else becomes 0.
    if (auto* l = layer())
        writeInt(*l, id, l->intValue(id) == 0 ? 1 : 0);
}

juce::PopupMenu LayersComponent::LayerProperties::mapsMenu()
{
    // The menu's items can be chosen after this panel is gone, so they hold a SafePointer to it,
    // which turns null on deletion. The instrument is captured as a shared pointer and stays
    // alive, but the layer is raw and may have been removed, hence the containsLayer tests.
    juce::Component::SafePointer<LayerProperties> self(this);
    auto library = [self](int mode) {
        if (self != nullptr)
            if (auto* editor = self->findParentComponentOfClass<PluginEditor>())
                editor->showSamplingLibrary(mode);
    };
    auto const instrument = m_pItem->m_hierarchy.instrument;
    auto* l = layer();
    juce::PopupMenu menu;
    menu.addItem("Set Samples Map...", [library] { library(0); });
    menu.addItem("Add Samples Map...", [library] { library(1); });
    juce::PopupMenu cycle;
    struct CycleItem
    {
        char const* text;
        std::uint32_t flag;
    };
    for (auto const& c : { CycleItem { "None", Sounds::firstMatch }, CycleItem { "Round Robin", Sounds::roundRobin },
                           CycleItem { "Random", Sounds::random } })
    {
        bool const ticked = l != nullptr && (l->sounds.selection & c.flag) != 0;
        std::uint32_t const flag = c.flag;
        cycle.addItem(c.text, true, ticked, [instrument, l, flag] {
            // Clears the low three bits, then sets the chosen flag, which makes the three choices
            // exclusive and leaves the higher bits alone. For example 0x14 with flag 2 becomes
            // 0x10, then 0x12.
            if (containsLayer(instrument.get(), l))
                l->sounds.selection = (l->sounds.selection & ~7u) | flag;
        });
    }
    menu.addSubMenu("Cycle", cycle);
    menu.addSeparator();
    menu.addItem("Clear", [instrument, l] {
        if (containsLayer(instrument.get(), l))
            instrument->safeCallbackOnLayerSounds(l, [](Synth* layer, juce::Thread*) {
                layer->sounds.maps.clear();
                return true;
            });
    });
    return menu;
}

juce::PopupMenu LayersComponent::LayerProperties::interpolationMenu()
{
    juce::Component::SafePointer<LayerProperties> self(this);
    auto const instrument = m_pItem->m_hierarchy.instrument;
    auto* l = layer();
    // -1 matches no entry, so without a layer nothing is ticked.
    int const mode = l != nullptr ? l->intValue(Synth::InterMode) : -1;
    juce::PopupMenu menu;
    for (int n = 0; n < (int) kInterpolationNames.size(); ++n)
        menu.addItem(kInterpolationNames[(size_t) n], true, mode == n, [self, instrument, l, n] {
            if (!containsLayer(instrument.get(), l))
                return;
            // This mode is set through the instrument and not by writeInt. The layer is handled
            // even if the panel has gone; update() then renews the button's text when the panel is
            // still there.
            instrument->setInterpolationMode(l, (Interpolator::Type) n);
            if (self != nullptr)
                self->update();
        });
    return menu;
}

void LayersComponent::LayerProperties::paint(juce::Graphics& g)
{
    float const inset = half(3.0f);
    auto const area = getLocalBounds().toFloat();
    g.setColour(editorSkin().layer_properties_panel_background);
    g.fillRoundedRectangle(area.getX() + inset, area.getY() + inset, std::max(area.getWidth() - 2 * inset, 0.0f),
                           std::max(area.getHeight() - 2 * inset, 0.0f), half(5.0f));
}

void LayersComponent::LayerProperties::resized()
{
    int const R = half(22), G = half(4), M = half(7);
    int const W = getWidth(), H = getHeight();
    // The column is narrowed by the margin and the gap on both sides, each step stopping at 0.
    // With M 3 and G 2, a width of 100 gives x 5 and w 90.
    int w = std::max(W - 2 * M, 0);
    w -= std::min(w, G);
    w -= std::min(w, G);
    int const x = M + G;
    RowCursor row { M, std::max(H - 2 * M, 0) };

    juce::Font const labelFont((float) half(13), juce::Font::plain);
    // The font depends on the scale, so it is checked on each layout but set only when it differs.
    for (auto* label : { &m_polyphonyLabel, &m_transpositionLabel, &m_bendLabel })
        if (label->getFont() != labelFont)
            label->setFont(labelFont);

    // Places a label with its slider without moving the cursor, so each use must be followed by an
    // advance. The slider starts below px under the label's top, which for half(18) is less than
    // the label's height R, so the two boxes overlap slightly.
    auto labelled = [&](juce::Label& label, juce::Slider& slider, int below) {
        label.setBounds(x, row.y, w, R);
        slider.setBounds(x, row.y + below, w, R);
    };
    labelled(m_polyphonyLabel, m_polyphony, half(18));
    row.advance(half(18) + R);
    // The same test as in update(), which hides these controls for percussion; here the rows below
    // move up to fill their space.
    if (!percussion())
    {
        labelled(m_transpositionLabel, m_transposition, half(18));
        row.advance(half(18) + R);
        labelled(m_bendLabel, m_bend, half(20));
        row.advance(half(20) + G + R);
        m_pitchTracking.setBounds(x, row.y, w, half(16));
        row.advance(G + half(16));
        m_neglectSustain.setBounds(x, row.y, w, half(16));
        row.advance(G + half(16) + 2);
    }
    else
        row.advance(G);

    m_maps.setBounds(x, row.y, w, R);
    row.advance(G + R);
    m_pList->setBounds(x, row.y, w, 4 * R);
    // The step uses the height the list really got, plus a gap.
    row.advance(m_pList->getHeight() + G);
    m_interpolation.setBounds(x, row.y, w, R);

    if (m_pChainProperties != nullptr)
        m_pChainProperties->setBounds(0, row.y + std::min(row.h, R + 2 * G) - half(7), W, H);
}

//==============================================================================
LayersComponent::LayerProperties::MultiSamplesListBox::MultiSamplesListBox(Item* item)
    : juce::ListBox({}, nullptr), m_pItem(item)
{
    // The base class is constructed before this object can serve as a model, so the model is set
    // here. It must come before selectRow(0), which needs the row count; getNumRows gives at least
    // 1, so row 0 exists even for a layer without maps.
    setModel(this);
    // The row height is kept at 1 or more, whatever the scale makes of 16.
    setRowHeight(std::max(half(16), 1));
    setOutlineThickness(1);
    selectRow(0);
}

LayersComponent::LayerProperties::MultiSamplesListBox::~MultiSamplesListBox()
{
    // The list is its own model, and its overrides end with this destructor, so the base class
    // must not be left with a pointer to them.
    setModel(nullptr);
}

Synth* LayersComponent::LayerProperties::MultiSamplesListBox::layer() const
{
    return m_pItem != nullptr ? m_pItem->m_hierarchy.layer : nullptr;
}

int LayersComponent::LayerProperties::MultiSamplesListBox::getNumRows()
{
    auto* l = layer();
    // One blank row follows the maps: 3 maps give 4 rows. Row handlers therefore have to test a
    // row against maps.size() before using it as an index.
    return (l != nullptr ? (int) l->sounds.maps.size() : 0) + 1;
}

juce::String LayersComponent::LayerProperties::MultiSamplesListBox::getTooltipForRow(int row)
{
    auto* l = layer();
    auto* library = lib::instance();
    // An empty result also tells rowText, and through it paintListBoxItem, that the row has no map
    // to draw.
    if (l == nullptr || library == nullptr || row < 0 || row >= (int) l->sounds.maps.size())
        return {};
    auto const& map = l->sounds.maps[(size_t) row];
    if (map == nullptr || map->file.isEmpty())
        return {};
    return library->toRelative(juce::File(map->file), Resource::SampleMaps);
}

juce::String LayersComponent::LayerProperties::MultiSamplesListBox::rowText(int row) const
{
    // A tip that is not empty proves that the layer exists, the row is in range and its map is not
    // null, so the lines below use them unchecked. Loosening the tests in getTooltipForRow would
    // break that. The cast is needed because that override is not const.
    auto const tip = const_cast<MultiSamplesListBox*>(this)->getTooltipForRow(row);
    auto* library = lib::instance();
    if (tip.isEmpty() || library == nullptr)
        return {};
    auto const& map = layer()->sounds.maps[(size_t) row];
    auto const file = library->toAbsolute(tip, Resource::SampleMaps);
    return juce::String(map->embedded ? "E: " : "")
           + FileUtils::displayName(file.getFileNameWithoutExtension(),
                                    FileUtils::stripUniqueTag | FileUtils::stripNumberPrefix);
}

void LayersComponent::LayerProperties::MultiSamplesListBox::paintListBoxItem(int row, juce::Graphics& g, int width,
                                                                             int height, bool rowIsSelected)
{
    auto const text = rowText(row);
    if (text.isEmpty())
        return;
    // rowText returned a name, so the layer and the map are known to exist here.
    auto const& map = layer()->sounds.maps[(size_t) row];
    auto const& palette = editorSkin();
    // An embedded map is never marked, even if its file is gone. For others the disk is asked on
    // each paint, and red takes precedence over the selection colour.
    bool const missing = !map->embedded && !juce::File(map->file).existsAsFile();
    g.setColour(missing
                    ? juce::Colours::red
                    : (rowIsSelected ? palette.layer_button_selected_background : palette.generic_text_editor_font));
    g.setFont(half(13.0f));
    g.drawText(text, half(5), 0, width - half(10), height, juce::Justification::centredLeft, true);
}

void LayersComponent::LayerProperties::MultiSamplesListBox::selectedRowsChanged(int row)
{
    auto* l = layer();
    auto* editor = m_pItem != nullptr ? m_pItem->m_owner.findParentComponentOfClass<PluginEditor>() : nullptr;
    if (l == nullptr || editor == nullptr)
        return;
    auto const& maps = l->sounds.maps;
    // The blank last row, or no selection at all, hands the sampling view a null map.
    editor->m_samplingView.rebuild(m_pItem->m_hierarchy,
                                   row >= 0 && row < (int) maps.size() ? maps[(size_t) row] : nullptr);
}

void LayersComponent::LayerProperties::MultiSamplesListBox::deleteKeyPressed(int row)
{
    auto* l = layer();
    auto const instrument = m_pItem != nullptr ? m_pItem->m_hierarchy.instrument : nullptr;
    if (l == nullptr || instrument == nullptr)
        return;
    instrument->safeCallbackOnLayerSounds(l, [row](Synth* layer, juce::Thread*) {
        auto& maps = layer->sounds.maps;
        // The row is tested against the maps as they are when the callback runs, not when the key
        // was pressed. With 3 maps the blank row 3 fails the test and nothing is erased.
        if (row >= 0 && row < (int) maps.size())
            maps.erase(maps.begin() + row);
        return true;
    });
}

juce::PopupMenu LayersComponent::LayerProperties::MultiSamplesListBox::rowMenu(int row)
{
    juce::PopupMenu menu;
    auto* l = layer();
    if (l == nullptr || row < 0 || row >= (int) l->sounds.maps.size())
        return menu;
    // The items hold the map weakly, so an open menu does not keep a removed map alive; each
    // action checks that the map still exists.
    std::weak_ptr<Sounds::Map> weak = l->sounds.maps[(size_t) row];
    auto const& map = l->sounds.maps[(size_t) row];
    juce::Component::SafePointer<MultiSamplesListBox> self(this);
    if (map->embedded)
        menu.addItem("Remove", [self, weak] {
            // Expiry is tested first because an expired pointer locks to null, and the search
            // below would then look for a null entry.
            if (self == nullptr || weak.expired())
                return;
            // The row may have moved meanwhile: remove the map the menu was opened on.
            auto const& maps = self->layer()->sounds.maps;
            auto const it = std::find(maps.begin(), maps.end(), weak.lock());
            if (it != maps.end())
                self->deleteKeyPressed((int) (it - maps.begin()));
        });
    else
        menu.addItem("Embed", [self, weak] {
            // Embedding here just sets the flag; the repaint then adds the "E: " prefix and the
            // next menu offers "Remove" instead.
            if (auto m = weak.lock())
                m->embedded = true;
            if (self != nullptr)
                self->repaint();
        });
    menu.addSeparator();
    menu.addItem("Reveal In Finder (Samples Map)", [weak] {
        if (auto m = weak.lock(); m != nullptr && m->file.isNotEmpty())
            juce::File(m->file).revealToUser();
    });
    if (!map->embedded)
        menu.addItem("Reveal In Finder (Samples)", [weak] {
            // A map may have no container, in which case the item does nothing.
            if (auto m = weak.lock(); m != nullptr && m->container != nullptr)
                m->container->getFile().revealToUser();
        });
    return menu;
}

void LayersComponent::LayerProperties::MultiSamplesListBox::listBoxItemClicked(int row, juce::MouseEvent const& e)
{
    // Left clicks need no handling here, since a change of selection arrives through
    // selectedRowsChanged.
    if (!e.mods.isRightButtonDown())
        return;
    auto menu = rowMenu(row);
    // The blank last row yields an empty menu, which is not shown.
    if (menu.getNumItems() == 0)
        return;
    auto* editor = m_pItem != nullptr ? m_pItem->m_owner.findParentComponentOfClass<PluginEditor>() : nullptr;
    menu.showMenuAsync(
        juce::PopupMenu::Options().withStandardItemHeight(half(MENU_ITEM_HEIGHT)).withParentComponent(editor));
}
} // namespace ombrix::ui
