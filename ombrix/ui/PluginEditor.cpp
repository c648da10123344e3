/*
 * Assembles the plug-in's editor window and keeps its parts in step with the processor's
 * instrument. The constructor builds the views, keyboard, overlay and text field, registers the
 * listeners, then shows the current instrument, the library or a version message before the window
 * gets its size. Later changes arrive through the listener callbacks: a new instrument or layer
 * rebuilds the sampling view from the layer selected in the instrument view, so that view must be
 * updated first. Everything is placed in resized from the zoomed measures and the view mode. The
 * chain getters read the selection afresh at each call.
 */
#include "ombrix/ui/PluginEditor.h"

#include "ombrix/Chain.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Synth.h"
#include "ombrix/ipc/ipc.h"
#include "ombrix/ui/EditorFactory.h"

#include "kormi/ui/TooltipWindow.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
namespace
{
/** What the editors share, created by the first and destroyed with the last. */
std::unique_ptr<kormi::ui::TooltipWindow>& sharedTooltipWindow()
{
    // Starts out empty and is returned by reference, so the first editor's constructor can fill it
    // and the last one's destructor can reset it.
    static std::unique_ptr<kormi::ui::TooltipWindow> window;
    return window;
}

std::unique_ptr<Entity::Defaults>& sharedDefaults()
{
    static std::unique_ptr<Entity::Defaults> defaults;
    return defaults;
}

// Negative sizes follow JUCE's stretchable layout convention of shares of the whole: of 800 pixels
// a view gets at least 80, at most 720 and preferably 400.
constexpr double kItemMinimum = -0.1;
constexpr double kItemMaximum = -0.9;
constexpr double kItemPreferred = -0.5;
} // namespace

std::array<PluginEditor::SkinColour, 20> const& PluginEditor::skinColours()
{
    // The keys are pointers to members, not colours, so the table stays valid when the palette
    // changes; onSkinChanged resolves them against the current one. Several ids may share a key.
    static std::array<SkinColour, 20> const table { {
        { juce::PopupMenu::backgroundColourId, &skin::generic_menu_background },
        { juce::PopupMenu::highlightedBackgroundColourId, &skin::generic_menu_selection_background },
        { juce::PopupMenu::textColourId, &skin::generic_menu_font },
        { juce::TextEditor::backgroundColourId, &skin::generic_text_editor_background },
        { juce::TextEditor::textColourId, &skin::generic_text_editor_font },
        { juce::TextEditor::outlineColourId, &skin::generic_text_editor_outline },
        { juce::ListBox::backgroundColourId, &skin::generic_text_editor_background },
        { juce::ListBox::outlineColourId, &skin::generic_text_editor_outline },
        { juce::HyperlinkButton::textColourId, &skin::generic_hyperlink_font },
        { juce::TooltipWindow::backgroundColourId, &skin::generic_tooltip_background },
        { juce::TooltipWindow::textColourId, &skin::generic_tooltip_font },
        { juce::TooltipWindow::outlineColourId, &skin::generic_tooltip_border },
        { juce::Slider::backgroundColourId, &skin::generic_slider_background },
        { juce::Slider::trackColourId, &skin::generic_slider_track },
        { juce::Slider::thumbColourId, &skin::generic_slider_thump },
        { juce::TreeView::selectedItemBackgroundColourId, &skin::generic_menu_selection_background },
        { juce::TextButton::buttonColourId, &skin::generic_text_editor_background },
        { juce::TextButton::textColourOnId, &skin::generic_text_editor_font },
        { juce::ComboBox::outlineColourId, &skin::generic_text_editor_outline },
        { juce::ScrollBar::thumbColourId, &skin::generic_scrollbar_thummp },
    } };
    return table;
}

PluginEditor::PluginEditor(PluginProcessor& owner)
    : juce::AudioProcessorEditor(owner), skin::Listener(this), m_processor(owner),
      m_layout(nullptr, "ombrix_editor_layout", false), m_instrumentView(*this, owner), m_samplingView(owner)
{
    editorSkin(); // the palette exists before any view reads it
    m_pToolbar = std::make_unique<Toolbar>(*this);
    m_pKeyListener = std::make_unique<KeyListener>(*this);
    addKeyListener(m_pKeyListener.get());

    // Added hidden; onInstrumentChanged makes it visible, so with no instrument loaded the toolbar
    // stays out of sight.
    addChildComponent(m_pToolbar.get());
    m_layout.push(this, &m_instrumentView, kItemMinimum, kItemMaximum, kItemPreferred);
    m_layout.push(this, &m_samplingView, kItemMinimum, kItemMaximum, kItemPreferred);

    // The sampling view owns the keyboard, but the editor becomes its parent. As a child of that
    // view it would vanish with it in mode 1.
    m_pKeyboard = &m_samplingView.m_keyboard;
    addAndMakeVisible(m_pKeyboard);
    // These two are added after the views and the keyboard, which puts them in front in the
    // z-order.
    addChildComponent(m_overlay);
    addChildComponent(m_tinyTextInput);

    // The count is raised only at the end of this constructor, so zero here means that no other
    // editor is alive.
    if (m_instances == 0)
    {
        sharedTooltipWindow() = std::make_unique<kormi::ui::TooltipWindow>(nullptr, 700);
        sharedDefaults() = std::make_unique<Entity::Defaults>();
        if (auto* library = lib::instance())
            sharedDefaults()->load(library->m_workingDirectory.getChildFile(Entity::Defaults::kFileName));
        else
            sharedDefaults()->load(juce::File());
    }

    m_processor.addInstrumentListener(this);
    m_samplingView.addListener(this);
    m_samplingView.addListener(&m_instrumentView);

    // m_viewMode is still 0, so this passes the same-mode check and sets the visibilities. The
    // editor has no width yet, so resized returns early and the first real layout comes from
    // applyZoomedSize.
    setViewMode(1);

    if (m_processor.initialisationState() == PluginProcessor::kVersionMismatch)
    {
        m_overlay.show(new Foreground::Message("Initialization Error",
                                               "The Sampler version is not in sync with Vantelo version.",
                                               juce::MessageBoxIconType::WarningIcon, 0, MESSAGE_WIDTH, MESSAGE_HEIGHT),
                       true, false, nullptr);
    }
    else if (auto const instrument = m_processor.instrument())
    {
        // The instrument view first, as the processor tells them: it picks the layer.
        m_instrumentView.onInstrumentChanged(instrument);
        // Called directly because the listener registration above only brings later changes, while
        // this instrument was loaded before the editor opened.
        onInstrumentChanged(instrument);
    }
    else
    {
        showInstrumentsLibrary();
    }

    // The forced zoom must be settled before applyZoomedSize, which scales the base size by it.
    int width = 0, height = 0;
    if (auto* host = m_processor.host(); host != nullptr && host->get_primary_display_user_area(width, height))
        kormi::ui::zsf::setForced(kormi::ui::zsf::forcedFor(width, height, WIDTH, HEIGHT));

    applyZoomedSize();
    setResizable(true, false);

    if (auto* palette = skin::instance())
        palette->notifyListeners();

    ++m_instances;
}

PluginEditor::~PluginEditor()
{
    // Pairs with the increment that ends the constructor; zero means this was the last editor.
    if (--m_instances == 0)
    {
        sharedTooltipWindow().reset();
        sharedDefaults().reset();
    }
    setLookAndFeel(nullptr);
    // The processor outlives the editor and keeps its listeners by pointer, so this one has to be
    // withdrawn here.
    m_processor.removeInstrumentListener(this);
    removeKeyListener(m_pKeyListener.get());
    // The top-level component may be the host's and live longer than m_hostKeys. The safe pointer
    // is null when it has already gone.
    if (m_hostKeysOn != nullptr)
        m_hostKeysOn->removeKeyListener(&m_hostKeys);
    m_samplingView.removeListener(this);
    m_samplingView.removeListener(&m_instrumentView);
    m_pSamplingLibraryState.reset();
    // Its destructor stops a running recording and asks m_processor for the instrument on the way,
    // so the processor must still exist here.
    m_pKeyListener.reset();
    m_pToolbar.reset();
}

void PluginEditor::applyZoomedSize()
{
    int const w = kormi::ui::zsf::scaled(WIDTH);
    int const h = kormi::ui::zsf::scaled(HEIGHT);
    setBounds(getX(), getY(), w, h);
}

// Runs whenever the editor gains, loses or changes a parent. Without a parent the editor is its
// own top level, so top is not null.
void PluginEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (top == m_hostKeysOn.getComponent())
        return;
    if (m_hostKeysOn != nullptr)
        m_hostKeysOn->removeKeyListener(&m_hostKeys);
    m_hostKeysOn = top;
    top->addKeyListener(&m_hostKeys);
}

void PluginEditor::paint(juce::Graphics& g)
{
    g.fillAll(editorSkin().window_background);
}

void PluginEditor::resized()
{
    // A zero width means the editor has not been sized yet; nothing is placed and the layout is
    // not counted.
    int const W = getWidth();
    int const H = getHeight();
    if (W == 0)
        return;
    ++m_layouts;
    using kormi::ui::zsf;
    int const margin = zsf::scaled(MARGIN);
    int const gap = zsf::scaled(GAP);
    int const k = m_samplingView.keyboardHeight();
    int const innerWidth = std::max(0, W - 2 * margin);
    int const t = std::max(0, H - 2 * margin);

    // The white keys share the inner width: 1400 wide with a margin of 7 gives 1386 / 75 = 18.48
    // pixels each. The tolerance skips setKeyWidth when only rounding differs.
    float const keyWidth = (float) innerWidth / (float) WHITE_KEYS;
    if (std::abs(m_pKeyboard->getKeyWidth() - keyWidth) > 1.0e-4f)
        m_pKeyboard->setKeyWidth(keyWidth);
    // Aligns the keyboard to the bottom margin. With H = 940, margin 7 and k = 100, t is 926, the
    // top is 7 + 826 = 833 and the bottom 933.
    m_pKeyboard->setBounds(margin, margin + std::min(t, t - k), innerWidth, std::max(0, k));

    int const toolbarHeight = zsf::halfScaled(TOOLBAR_HEIGHT);
    m_pToolbar->setBounds(0, 0, W, toolbarHeight);

    // Each subtraction is capped at what is left, so a window too low for keyboard and toolbar
    // gives a content height of 0, not a negative one.
    int contentHeight = H - std::min(H, k + gap);
    contentHeight -= std::min(contentHeight, toolbarHeight);
    juce::Rectangle<int> const content(0, toolbarHeight, W, contentHeight);
    // A hidden view keeps its old bounds; it gets new ones when setViewMode shows it and calls
    // resized.
    if (m_viewMode == 1)
        m_instrumentView.setBounds(content);
    else if (m_viewMode == 2)
        m_samplingView.setBounds(content);
    else
        m_layout.resize(content);

    m_overlay.setBounds(0, 0, W, H);
}

void PluginEditor::setScaleFactor(float scale)
{
    juce::AudioProcessorEditor::setScaleFactor(scale);
}

void PluginEditor::setViewMode(int mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    m_instrumentView.setVisible(mode == 1 || mode == 3);
    m_samplingView.setVisible(mode == 2 || mode == 3);
    // The bar that drags the split between the views is a direct child of the editor and is found
    // by type; it only makes sense with both views shown.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::StretchableLayoutResizerBar*>(child) != nullptr)
            child->setVisible(mode == 3);
    // Changing visibility leaves the editor's own size alone, so JUCE would not call this by
    // itself.
    resized();
}

void PluginEditor::onInstrumentChanged(std::shared_ptr<Instrument> instrument)
{
    showSelectedLayerSamples(instrument);
    m_pToolbar->update();
    m_pToolbar->setVisible(true);
    reportMissingResources(instrument);
}

void PluginEditor::showSelectedLayerSamples(std::shared_ptr<Instrument> const& instrument)
{
    // The sampling view shows the first map of the selected layer.
    Hierarchy position;
    position.instrument = instrument;
    std::shared_ptr<Sounds::Map> map;
    if (auto* layer = m_instrumentView.selectedLayer(); layer != nullptr && instrument != nullptr)
    {
        // The position names the layer itself as the entity, with its first chain and first insert
        // chain, or null where the layer has none.
        position.layer = layer;
        position.entity = layer;
        position.chain = layer->chains.empty() ? nullptr : layer->chains.front().get();
        position.postChain = layer->inserts.empty() ? nullptr : layer->inserts.front().get();
        if (!layer->sounds.maps.empty())
            map = layer->sounds.maps.front();
    }
    // Also runs without a layer or instrument, with an empty position and a null map, so the view
    // does not go on showing the previous layer.
    m_samplingView.rebuild(position, map);
}

void PluginEditor::onLayerSelected()
{
    showSelectedLayerSamples(m_instrumentView.m_instrument);
    m_pToolbar->update();
}

void PluginEditor::onSelectedNoteNumberChanged(int)
{
    m_pToolbar->update();
}

void PluginEditor::onSkinChanged()
{
    auto& palette = editorSkin();
    // This is the nearest look-and-feel set on the editor or a parent, else JUCE's default, so the
    // colours also reach other components that use it.
    auto& laf = getLookAndFeel();
    for (auto const& entry : skinColours())
        laf.setColour(entry.colourId, palette.*(entry.key));
}

void PluginEditor::showTinyTextInput(juce::Component* target, juce::String const& text,
                                     std::function<void(juce::String const&)> onDone)
{
    if (target == nullptr)
        return;
    // Goes through screen coordinates, so target may be nested at any depth.
    auto const bounds = getLocalArea(nullptr, target->getScreenBounds());
    int const width = std::max(bounds.getWidth(), TINY_INPUT_MIN_WIDTH);
    // A narrow target is widened evenly on both sides: 100 wide at x = 200 gives a field 160 wide
    // at x = 170.
    int const x = bounds.getWidth() < TINY_INPUT_MIN_WIDTH
                      ? bounds.getX() - (TINY_INPUT_MIN_WIDTH - bounds.getWidth()) / 2
                      : bounds.getX();
    m_tinyTextInput.setBounds(x, bounds.getY(), width, m_tinyTextInput.getHeight());
    m_tinyTextInput.m_editor.setText(text, true);
    m_tinyTextInput.m_editor.selectAll();
    // Replaces the callback of an earlier use; if the field was still open for another target,
    // that one is no longer called.
    m_tinyTextInput.m_onReturn = std::move(onDone);
    m_tinyTextInput.setVisible(true);
    m_tinyTextInput.toFront(false);
    // Comes after setVisible because JUCE gives the keyboard focus only to a component that is
    // showing.
    kormi::ui::grabKeyboardFocus(m_tinyTextInput.m_editor);
}

Chain* PluginEditor::getSelectedChain(bool insert)
{
    auto const instrument = m_processor.instrument();
    if (instrument == nullptr)
        return nullptr;
    bool const percussion = (instrument->kindFlags & Instrument::percussion) != 0;
    int const n = percussion ? m_samplingView.selectedNoteNumber() : 0;
    auto* layer = m_instrumentView.selectedLayer();
    if (layer == nullptr)
        return nullptr;
    auto const& chains = insert ? layer->inserts : layer->chains;
    if (chains.empty())
        return nullptr;
    // A layer with fewer chains than notes falls back to its first: note 36 takes chains[36] of
    // 128 chains, but the front one when there is just one. The layer keeps ownership of the
    // result.
    return (n < (int) chains.size() ? chains[(size_t) n] : chains.front()).get();
}

void PluginEditor::getSelectedChains(std::vector<Chain*>& out, bool insert)
{
    auto const instrument = m_processor.instrument();
    auto* layer = m_instrumentView.selectedLayer();
    if (instrument == nullptr || layer == nullptr)
        return;
    auto const& chains = insert ? layer->inserts : layer->chains;
    if (chains.empty())
        return;
    auto chainOf = [&](int note) {
        return (note < (int) chains.size() ? chains[(size_t) note] : chains.front()).get();
    };
    if ((instrument->kindFlags & Instrument::percussion) != 0)
    {
        // Goes in ascending note order and adds nothing when no note is selected. Notes that fall
        // back to the first chain each append it, so out can hold the same pointer several times.
        for (int note = 0; note < 128; ++note)
            if (m_samplingView.m_selectedNotes.test((size_t) note))
                out.push_back(chainOf(note));
    }
    else
    {
        out.push_back(chainOf(0));
    }
}
} // namespace ombrix::ui
