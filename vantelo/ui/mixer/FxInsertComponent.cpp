/*
 * Shows the two effect chains of one source as a single flat list and turns clicks, keys and menu
 * picks into changes of those chains. rowOf and rowFor convert between list rows and chain indices
 * from the current chain sizes, so the row layout is stored nowhere. Menu ids carry the whole
 * choice: the range of an id names the chain and the kind of effect, its offset names the entry,
 * and createEffect decodes both. Template picks also depend on m_templates, filled when the menu
 * is built. Inserting, removing and moving read the selection or the row first, call
 * onBeforeChange, then change the source, whose forwarded notification brings the list up to date
 * through sourcePropertyChanged.
 */
#include "vantelo/ui/main/QuitQuestions.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/mixer/FxInsertComponent.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/uidef.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/arranger/MidiTemplateProcessor.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace fx_insert
{
constexpr int MARGIN = 5;
// Width taken from the list for the buttons: the 16 pixels of BUTTON_WIDTH and a gap of 5 between
// list and buttons. A wider button needs a wider column.
constexpr int BUTTON_COLUMN = 21;
constexpr int BUTTON_WIDTH = 16;
constexpr int UP_ICON = 45;
constexpr int DOWN_ICON = 46;
constexpr char const* FORMAT_VST3 = "VST3";
constexpr char const* FORMAT_AUDIO_UNIT = "AudioUnit";
// Used twice: passed to getPluginMenu for the "Native" submenu and compared with pluginFormatName
// in rowText, so both uses must keep the same spelling.
constexpr char const* FORMAT_NATIVE = "RUVI";

// The cast is made on the instance the plug-in holds, not on the plug-in itself. The result is
// null for a null plug-in and for an instance of another kind, so callers use it as a type test
// too.
MidiTemplateProcessor* templateOf(AudioPlugin const* plugin)
{
    return plugin != nullptr ? dynamic_cast<MidiTemplateProcessor*>(plugin->getInstance()) : nullptr;
}

/** Whether every selected template processor has the switch on; other effects count as on. */
template <class Switch>
bool everySelectedTemplateHas(FxInsertComponent const& panel, Switch const& switchOf)
{
    bool all = true;
    panel.callbackOnSelectedEffects([&all, &switchOf](AudioPlugin* p) {
        auto* processor = templateOf(p);
        return all = processor == nullptr || switchOf(*processor).get();
    });
    return all;
}

// Used for the header rows and for the submenus, so that a chain has the same name in both places.
// A value other than chainPre gives the post title.
juce::String chainTitle(int chain)
{
    return chain == AudioSource::chainPre ? "Pre Instrument" : "Post Instrument";
}
} // namespace fx_insert
} // namespace

FxInsertComponent::FxInsertComponent(AudioSource* source, juce::Colour listBackground)
    : m_up("Up", "Move Effect Up", fx_insert::UP_ICON, kormi::ui::Constants::Color::STD_OUTLINE),
      m_down("Down", "Move Effect Down", fx_insert::DOWN_ICON, kormi::ui::Constants::Color::STD_OUTLINE),
      m_pSource(source)
{
    m_list.setModel(this);
    m_list.setRowHeight(ROW_HEIGHT);
    m_list.setOutlineThickness(1);
    m_list.setMultipleSelectionEnabled(true);
    m_list.setColour(juce::ListBox::backgroundColourId, listBackground);
    m_list.setColour(juce::ListBox::outlineColourId, getLookAndFeel().findColour(juce::TextEditor::outlineColourId));
    addAndMakeVisible(m_list);
    for (auto* button : std::initializer_list<juce::Button*> { &m_add, &m_remove, &m_up, &m_down })
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }
    setSize(10, 10);
}

FxInsertComponent::~FxInsertComponent()
{
    // The list is a member and is destroyed after this body, while its model is this panel.
    // Detaching it first keeps the list from calling row methods on a panel that is already being
    // torn down.
    m_list.setModel(nullptr);
}

bool FxInsertComponent::preInstrumentsEnabled() const
{
    return ViewServices::of(this).preInstrumentsEnabled();
}

void FxInsertComponent::showMessage(juce::String const& title, juce::String const& text, int size) const
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | size;
    ViewServices::of(this).tell(title, text, options);
}

void FxInsertComponent::sourcePropertyChanged(AudioSource* source, void* what)
{
    // Notifications of another source are ignored, and so are those of a panel without a source,
    // which has no property addresses to compare with.
    if (source != m_pSource || source == nullptr)
        return;
    // A property is identified by its address in the source, not by a name or a number. Only the
    // two chains change what the rows show; the other notifications end here.
    if (what != source->addressOf(AudioSource::Property::preChain)
        && what != source->addressOf(AudioSource::Property::postChain))
        return;
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        refresh();
        return;
    }
    juce::Component::SafePointer<FxInsertComponent> safe(this);
    // The refresh runs later on the message thread, and the panel may be deleted in between. The
    // safe pointer is then null and the refresh is dropped.
    juce::MessageManager::callAsync([safe] {
        if (auto* panel = safe.getComponent())
            panel->refresh();
    });
}

void FxInsertComponent::refresh()
{
    // updateContent makes the list read the number of rows again. The repaint is needed as well,
    // because a bypass or a swap changes the text of rows without changing their number.
    m_list.updateContent();
    m_list.repaint();
}

void FxInsertComponent::resized()
{
    using namespace fx_insert;
    // Clamped at zero because the panel can be smaller than its margins; the constructor itself
    // starts with 10 by 10, which leaves w and h at 0.
    auto const w = std::max(getWidth() - 2 * MARGIN, 0), h = std::max(getHeight() - 2 * MARGIN, 0);
    auto const listWidth = w - std::min(w, BUTTON_COLUMN);
    m_list.setBounds(MARGIN, MARGIN, listWidth, h);
    // With a panel 200 wide, w is 190, the list is 169 wide and x is 5 + 174 = 179. The buttons
    // then end at 195, one margin before the right edge.
    auto const x = MARGIN + std::min(w, listWidth + MARGIN);
    auto const bottom = getHeight();
    auto const place = [x, bottom](juce::Component& c, int y, int height) {
        // Buttons are cut at the lower edge of the panel instead of running over it. With a height
        // of 50, the up button at y 47 keeps 3 pixels and the down button at y 59 gets a height of
        // 0.
        c.setBounds(x, y, BUTTON_WIDTH, std::max(0, std::min(height, bottom - y)));
    };
    place(m_add, 5, 16);
    place(m_remove, 26, 16);
    place(m_up, 47, 12);
    place(m_down, 59, 12);
}

//==============================================================================
// Rows and selection

int FxInsertComponent::getNumRows()
{
    if (m_pSource == nullptr)
        return 0;
    int rows = 0;
    // An empty chain takes no row, not even for its header. Two pre and three post effects give 3
    // + 4 = 7 rows. rowOf and rowFor rely on the same layout, so the three must change together.
    for (int chain : { AudioSource::chainPre, AudioSource::chainPost })
        if (auto const n = (int) m_pSource->getChain((unsigned) chain).size(); n > 0)
            rows += n + 1;
    return rows;
}

FxInsertComponent::Row FxInsertComponent::rowOf(int row) const
{
    if (m_pSource == nullptr || row < 0)
        return {};
    for (int chain : { AudioSource::chainPre, AudioSource::chainPost })
    {
        auto const n = (int) m_pSource->getChain((unsigned) chain).size();
        if (n == 0)
            continue;
        // Within a chain, row 0 is the header and gives effect -1. With two pre and three post
        // effects, row 5 is past the pre chain, becomes 5 - 3 = 2, and gives effect 1 of the post
        // chain. Rows after the last chain leave the loop and give chain -1.
        if (row <= n)
            return { chain, row - 1 };
        row -= n + 1;
    }
    return {};
}

int FxInsertComponent::rowFor(int chain, int index) const
{
    if (m_pSource == nullptr || chain < 0 || chain > 1)
        return -1;
    auto const pre = (int) m_pSource->getChain(AudioSource::chainPre).size();
    auto const n = (int) m_pSource->getChain((unsigned) chain).size();
    if (n == 0 || index >= n)
        return -1;
    // The row of the chain's header. The post chain follows the pre rows and their header, or
    // starts at 0 when the pre chain is empty. With two pre effects, index 1 of the post chain is
    // row 3 + 1 + 1 = 5, the inverse of rowOf.
    auto const first = chain == AudioSource::chainPre ? 0 : (pre > 0 ? pre + 1 : 0);
    return first + 1 + index;
}

void FxInsertComponent::getSelectedEffects(std::vector<int>* selected) const
{
    // The argument must point to two vectors, indexed by chain. Old content is dropped, so the
    // caller may reuse them.
    selected[0].clear();
    selected[1].clear();
    auto const rows = m_list.getSelectedRows();
    // A selected header row has effect -1 and is left out, so selecting a header alone counts as
    // selecting nothing.
    for (int i = 0; i < rows.size(); ++i)
        if (auto const r = rowOf(rows[i]); r.chain >= 0 && r.effect >= 0)
            selected[r.chain].push_back(r.effect);
    // moveSelected depends on the ascending order: it reads the first and last index for its limit
    // checks and swaps in that order or its reverse.
    for (int c = 0; c < 2; ++c)
        std::sort(selected[c].begin(), selected[c].end());
}

void FxInsertComponent::callbackOnSelectedEffects(std::function<bool(AudioPlugin*)> const& f) const
{
    if (m_pSource == nullptr)
        return;
    std::vector<int> selected[2];
    getSelectedEffects(selected);
    for (int chain : { AudioSource::chainPre, AudioSource::chainPost })
    {
        auto const& effects = m_pSource->getChain((unsigned) chain);
        // The function gets a raw pointer that the chain goes on owning, and has to accept null.
        // An index past the end of the chain is skipped without ending the loop.
        for (auto const i : selected[chain])
            if (i < (int) effects.size() && !f(effects[(size_t) i].get()))
                break;
    }
}

bool FxInsertComponent::isSelectionBypassed() const
{
    bool all = true;
    callbackOnSelectedEffects([&all](AudioPlugin* p) { return all = p != nullptr && p->isBypassed(); });
    return all;
}

bool FxInsertComponent::isSelectionVEMPOnly() const
{
    bool all = true;
    callbackOnSelectedEffects([&all](AudioPlugin* p) { return all = fx_insert::templateOf(p) != nullptr; });
    return all;
}

bool FxInsertComponent::isVEMPSyncToHost() const
{
    return fx_insert::everySelectedTemplateHas(
        *this, [](MidiTemplateProcessor & p) -> auto& { return p.syncToHost(); });
}

bool FxInsertComponent::isVEMPApplyOnSustain() const
{
    return fx_insert::everySelectedTemplateHas(
        *this, [](MidiTemplateProcessor & p) -> auto& { return p.applyOnSustain(); });
}

//==============================================================================
// Painting and the mouse

void FxInsertComponent::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows are looked up in the chains as they are now, so a list not yet updated after a removal
    // can ask for a row that is gone. Such a row stays blank.
    auto const r = rowOf(row);
    if (r.chain < 0)
        return;
    // Headers return before the selection is filled in, so a selected header looks the same as an
    // unselected one.
    if (r.effect < 0)
    {
        kormi::ui::NetGroupComponent::paint(g, { 6, 3, width - 12, height - 6 }, fx_insert::chainTitle(r.chain),
                                            juce::Justification::left, juce::Colours::lightgrey, 12.0f, false, false);
        return;
    }
    if (selected)
    {
        g.setColour(kormi::ui::Constants::Color::SELECTION_MENU);
        g.fillRect(1, 1, width - 2, height - 2);
    }
    auto colour = getLookAndFeel().findColour(juce::ListBox::textColourId);
    // rowText may replace the colour through its reference, so it has to run before the colour is
    // set for drawing.
    auto const text = rowText(row, colour);
    g.setColour(colour);
    g.setFont(m_font);
    g.drawText(text, 5, 0, width - 10, height, juce::Justification::topLeft, true);
}

juce::String FxInsertComponent::rowText(int row, juce::Colour& colour) const
{
    auto const r = rowOf(row);
    if (r.chain < 0)
        return {};
    if (r.effect < 0)
        return fx_insert::chainTitle(r.chain);
    auto const* plugin = m_pSource->getChain((unsigned) r.chain)[(size_t) r.effect].get();
    // Stays empty for a null plug-in, so that its row has an empty text instead of failing.
    juce::PluginDescription description;
    if (plugin != nullptr)
        plugin->fillInPluginDescription(description);
    auto text = description.descriptiveName;
    // The native test comes first, so an effect of that format keeps its own name with the suffix
    // and does not reach the template test. A template processor shows the name of its template in
    // place of the plug-in's name.
    if (description.pluginFormatName == fx_insert::FORMAT_NATIVE)
        text << " (Native)";
    else if (auto* processor = fx_insert::templateOf(plugin))
        text = "VEMP: " + processor->getTemplateName();
    // Absent is tested before bypassed: an absent effect that is also bypassed is drawn in red and
    // gets no "(Bypassed)" suffix.
    if (plugin != nullptr && dynamic_cast<Absent<AudioPlugin> const*>(plugin) != nullptr)
        colour = juce::Colours::indianred;
    else if (plugin != nullptr && plugin->isBypassed())
    {
        colour = juce::Colours::lightgoldenrodyellow;
        text << " (Bypassed)";
    }
    return text;
}

void FxInsertComponent::listBoxItemClicked(int, juce::MouseEvent const& e)
{
    // Only right clicks are passed on, to open the context menu over a row too. A left click
    // passed on would clear the selection the click has just made.
    if (e.mods.isRightButtonDown())
        backgroundClicked(e);
}

void FxInsertComponent::listBoxItemDoubleClicked(int row, juce::MouseEvent const& e)
{
    // Ignores only a double click made with another button and no modifier key. A left button, a
    // held modifier or an event that reports no button goes on to open the editor.
    if (!e.mods.isLeftButtonDown() && !e.mods.withoutMouseButtons().isAnyModifierKeyDown()
        && e.mods.isAnyMouseButtonDown())
        return;
    auto const r = rowOf(row);
    if (r.chain < 0 || r.effect < 0)
        return;
    if (auto const& plugin = m_pSource->getChain((unsigned) r.chain)[(size_t) r.effect])
        plugin->showWindow();
}

void FxInsertComponent::backgroundClicked(juce::MouseEvent const& e)
{
    if (e.mods.isLeftButtonDown())
    {
        m_list.deselectAllRows();
        return;
    }
    juce::Component::SafePointer<FxInsertComponent> safe(this);
    // The menu returns at once and its result comes later, perhaps after the panel is gone, hence
    // the safe pointer. A dismissed menu gives 0, for which editEffect does nothing.
    makeContextMenu()->showMenuAsync(juce::PopupMenu::Options(), [safe](int result) {
        if (auto* panel = safe.getComponent())
            panel->editEffect(result);
    });
}

void FxInsertComponent::deleteKeyPressed(int)
{
    removeSelected();
}

void FxInsertComponent::buttonClicked(juce::Button* button)
{
    if (button == &m_add)
        showEffectsMenu();
    else if (button == &m_remove)
        removeSelected();
    else if (button == &m_up)
        moveSelected(-1);
    else if (button == &m_down)
        moveSelected(1);
}

//==============================================================================
// Menus

void FxInsertComponent::getAvailableVEMPTemplates(std::vector<juce::File>& files)
{
    auto const folder = getResourcesDirectory().getChildFile("Templates").getChildFile("EMP");
    auto found = folder.findChildFiles(juce::File::findFiles, false, "*.mid");
    std::vector<juce::File> named;
    // Files without an extractable name are dropped here, before sorting, since the name is both
    // the sort key and the menu text.
    for (auto const& file : found)
        if (MidiTemplateProcessor::extractName(file).isNotEmpty())
            named.push_back(file);
    std::sort(named.begin(), named.end(), [](juce::File const& a, juce::File const& b) {
        // Natural comparison orders numbers by value, so a name ending in 2 comes before the same
        // name ending in 10.
        return MidiTemplateProcessor::extractName(a).compareNatural(MidiTemplateProcessor::extractName(b)) < 0;
    });
    // Appends to what the caller passed in; getVEMPMenu therefore clears its list first.
    files.insert(files.end(), named.begin(), named.end());
}

std::shared_ptr<juce::PopupMenu> FxInsertComponent::getVEMPMenu()
{
    // An item id holds only an index into this list, and createEffect looks the file up here when
    // the pick arrives. Each new template menu replaces the list, so ids belong to the latest one.
    m_templates.clear();
    getAvailableVEMPTemplates(m_templates);
    auto menu = std::make_shared<juce::PopupMenu>();
    for (int k = 0; k < (int) m_templates.size(); ++k)
        menu->addItem(ID_TEMPLATE_BASE + k, MidiTemplateProcessor::extractName(m_templates[(size_t) k]));
    return menu;
}

void FxInsertComponent::addChainSet(juce::PopupMenu& menu, int chain)
{
    using namespace fx_insert;
    bool const pre = chain == AudioSource::chainPre;
    // The base puts the chain into the id, so the same plug-in listed under both chains can be
    // told apart when it is picked.
    auto const base = pre ? ID_PRE_BASE : ID_POST_BASE;
    if (pre)
        menu.addSubMenu("Enhanced Midi Play", *getVEMPMenu());
    menu.addSubMenu("VST3", *gglobal::getPluginMenu(FORMAT_VST3, base, 0, false, nullptr));
#if JUCE_MAC
    menu.addSubMenu("Audio Unit", *gglobal::getPluginMenu(FORMAT_AUDIO_UNIT, base, 0, false, nullptr));
#endif
    if (!pre)
        menu.addSubMenu("Native", *gglobal::getPluginMenu(FORMAT_NATIVE, base, 0, false, nullptr));
}

std::unique_ptr<juce::PopupMenu> FxInsertComponent::makeEffectsMenu()
{
    auto menu = std::make_unique<juce::PopupMenu>();
    bool const returnBus = dynamic_cast<AudioSource::Return*>(m_pSource) != nullptr
                           || dynamic_cast<AudioSource::Returns*>(m_pSource) != nullptr;
    if (!preInstrumentsEnabled() || returnBus)
    {
        addChainSet(*menu, AudioSource::chainPost);
        return menu;
    }
    juce::PopupMenu pre, post;
    addChainSet(pre, AudioSource::chainPre);
    addChainSet(post, AudioSource::chainPost);
    menu->addSubMenu(fx_insert::chainTitle(AudioSource::chainPre), pre);
    menu->addSubMenu(fx_insert::chainTitle(AudioSource::chainPost), post);
    return menu;
}

std::unique_ptr<juce::PopupMenu> FxInsertComponent::makeContextMenu()
{
    std::vector<int> selected[2];
    getSelectedEffects(selected);
    // Counts effects of both chains without header rows, so one effect selected together with a
    // header still enables "Edit...".
    auto const c = (int) (selected[0].size() + selected[1].size());

    auto menu = std::make_unique<juce::PopupMenu>();
    juce::PopupMenu insert;
    if (preInstrumentsEnabled())
    {
        juce::PopupMenu pre, post;
        addChainSet(pre, AudioSource::chainPre);
        addChainSet(post, AudioSource::chainPost);
        insert.addSubMenu(fx_insert::chainTitle(AudioSource::chainPre), pre);
        insert.addSubMenu(fx_insert::chainTitle(AudioSource::chainPost), post);
    }
    else
        addChainSet(insert, AudioSource::chainPost);
    menu->addSubMenu("Insert", insert);
    menu->addItem(ID_REMOVE, "Remove", c >= 1);
    if (isSelectionVEMPOnly())
    {
        menu->addSeparator();
        juce::PopupMenu vemp;
        vemp.addItem(ID_SYNC_TO_HOST, "Sync To Host", true, isVEMPSyncToHost());
        vemp.addItem(ID_APPLY_ON_SUSTAIN, "Apply On Sustain", true, isVEMPApplyOnSustain());
        menu->addSubMenu("Enhanced Midi Play", vemp);
    }
    menu->addSeparator();
    menu->addItem(ID_EDIT, "Edit...", c == 1);
    menu->addItem(ID_BYPASS, "Bypass", c >= 1, isSelectionBypassed());
    return menu;
}

void FxInsertComponent::showEffectsMenu()
{
    juce::Component::SafePointer<FxInsertComponent> safe(this);
    makeEffectsMenu()->showMenuAsync(juce::PopupMenu::Options(), [safe](int result) {
        if (auto* panel = safe.getComponent())
            panel->addEffect(result);
    });
}

void FxInsertComponent::addEffect(int id)
{
    if (id != 0)
        insertEffect(-1, id);
}

void FxInsertComponent::editEffect(int result)
{
    if (m_pSource == nullptr)
        return;
    std::vector<int> selected[2];
    getSelectedEffects(selected);
    switch (result)
    {
        case ID_REMOVE: removeSelected(); return;
        case ID_EDIT:
            callbackOnSelectedEffects([](AudioPlugin* p) {
                if (p != nullptr)
                    p->showWindow();
                return true;
            });
            return;
        case ID_BYPASS:
        {
            if (onBeforeChange)
                onBeforeChange();
            m_pSource->bypassEffects(selected[0], selected[1], !isSelectionBypassed());
            return;
        }
        case ID_SYNC_TO_HOST:
        case ID_APPLY_ON_SUSTAIN:
        {
            // Read once before the loop, because each change below could alter the answer. When it
            // is true, parameters that are on are switched off; otherwise those that are off are
            // switched on. With one selected template on and one off, only the second changes and
            // both end up on.
            bool const on = result == ID_SYNC_TO_HOST ? isVEMPSyncToHost() : isVEMPApplyOnSustain();
            auto const& pre = m_pSource->getChain(AudioSource::chainPre);
            for (auto const i : selected[0])
                if (auto* processor = fx_insert::templateOf(pre[(size_t) i].get()))
                {
                    auto& parameter = result == ID_SYNC_TO_HOST ? processor->syncToHost() : processor->applyOnSustain();
                    if (parameter.get() == on)
                        parameter.setValueNotifyingHost(on ? 0.0f : 1.0f);
                }
            return;
        }
        default: break;
    }
    // The command ids all lie below ID_PRE_BASE, so whatever is at or above it is an effect to
    // insert. The last selected row is the place for it, and -1 stands for no place.
    if (result >= ID_PRE_BASE)
    {
        auto const last = m_list.getLastRowSelected();
        insertEffect(last >= 0 && m_list.isRowSelected(last) ? last : -1, result);
    }
}

//==============================================================================
// Changing the chains

std::shared_ptr<AudioPlugin> FxInsertComponent::createEffect(int id, int& chain)
{
    auto* plugins = PluginsManager::instance();
    if (id < ID_TEMPLATE_BASE)
    {
        // The range gives the chain and the rest is the index of the description: 103 is entry 3
        // for the pre chain, 50007 is entry 7 for the post chain. The chain is set even when null
        // is returned.
        chain = id >= ID_POST_BASE ? AudioSource::chainPost : AudioSource::chainPre;
        auto const index = id - (chain == AudioSource::chainPost ? ID_POST_BASE : ID_PRE_BASE);
        if (plugins == nullptr || index < 0 || index >= plugins->m_descriptions.size())
            return nullptr;
        auto const& description = plugins->m_descriptions.getReference(index);
        // A maker set through setEffectMaker takes the place of the registry's factory, but only
        // for described plug-ins. Templates below are created by the registry in either case.
        return m_makeEffect ? m_makeEffect(description) : plugins->createInstance<AudioPlugin>(description, false);
    }
    chain = AudioSource::chainPre;
    // Id 100002 is m_templates[2]. The offset cannot be negative, since smaller ids were handled
    // above, so only the upper limit is checked.
    auto const k = id - ID_TEMPLATE_BASE;
    if (k >= (int) m_templates.size() || plugins == nullptr)
        return nullptr;
    auto plugin = plugins->createInstance<AudioPlugin>(MidiTemplateProcessor::FORMAT_NAME, PluginId(), {}, false);
    auto* processor = fx_insert::templateOf(plugin.get());
    if (processor == nullptr)
        return nullptr;
    auto const& file = m_templates[(size_t) k];
    std::shared_ptr<Style> style;
    // An unreadable file is logged and leaves the style null. The processor is then returned
    // without setTemplate having been called, and the insert still goes on.
    if (auto stream = file.createInputStream())
        style = processor->createStyle(*stream, &file);
    else
        spdlog::critical("Failed to read melody template {0}", file.getFileName().toStdString());
    if (style != nullptr)
        processor->setTemplate(style);
    return plugin;
}

void FxInsertComponent::insertEffect(int row, int id)
{
    if (m_pSource == nullptr)
        return;
    int chain = AudioSource::chainPre;
    auto plugin = createEffect(id, chain);
    // Nothing has been announced or changed up to here, so an unknown id or a failed creation ends
    // without a call of onBeforeChange.
    if (plugin == nullptr)
        return;
    // The row places the effect only inside the chain the id names; elsewhere it is appended.
    int position = -1;
    if (row >= 0)
        if (auto const r = rowOf(row); r.chain == chain)
            position = std::max(r.effect, 0);
    if (onBeforeChange)
        onBeforeChange();
    StyleTrackEdit edit(m_pSource); // a style's track: the style is changed
    if (!m_pSource->insertEffect((unsigned) chain, position, plugin))
    {
        // The local shared pointer still holds the refused effect, so its latency can be read for
        // the message.
        showMessage(
            "Plug-in Latency",
            "The plug-in reports latency = " + juce::String(plugin->getLatencySamples())
                + " samples. Vantelo does not compensate plug-in's latency as it would make it impossible to perform in real time.",
            kormi::ui::MsgBox::Options::MEDIUM);
        return;
    }
    plugin->showWindow();
}

void FxInsertComponent::removeSelected()
{
    if (m_pSource == nullptr)
        return;
    std::vector<int> selected[2];
    getSelectedEffects(selected);
    if (selected[0].empty() && selected[1].empty())
    {
        showMessage("No Plug-in Selected", "Please select a plug-in from the list in order to delete it",
                    kormi::ui::MsgBox::Options::SMALL);
        return;
    }
    if (onBeforeChange)
        onBeforeChange();
    // The indices are already copied. Rows left selected would stand for other effects once the
    // chain gets shorter.
    m_list.deselectAllRows();
    StyleTrackEdit edit(m_pSource);
    m_pSource->removeEffects(selected[0], selected[1]);
}

void FxInsertComponent::moveSelected(int direction)
{
    if (m_pSource == nullptr)
        return;
    std::vector<int> selected[2];
    getSelectedEffects(selected);
    auto const medium = kormi::ui::MsgBox::Options::MEDIUM;
    if (!selected[0].empty() && !selected[1].empty())
    {
        showMessage("Cannot Move", "You need to select only pre instrument or post instrument effects in order to move",
                    medium);
        return;
    }
    // At most one chain has a selection at this point. With none at all this picks the pre chain,
    // whose empty list is caught just below.
    auto const chain = selected[1].empty() ? AudioSource::chainPre : AudioSource::chainPost;
    auto const& indices = selected[chain];
    if (indices.empty())
    {
        showMessage("No Effect Selected", "You need to select at least one effect in order to move it", medium);
        return;
    }
    auto const last = (int) m_pSource->getChain((unsigned) chain).size() - 1;
    // One effect at the edge stops the whole move: with effects 0 and 2 selected, moving up is
    // refused although 2 has room. This also keeps the swaps below within the chain.
    if (direction < 0 && indices.front() == 0)
    {
        showMessage("Cannot Move", "The selected effect(s) cannot go further up", medium);
        return;
    }
    if (direction > 0 && indices.back() == last)
    {
        showMessage("Cannot Move", "The selected effect(s) cannot go further down", medium);
        return;
    }
    if (onBeforeChange)
        onBeforeChange();
    StyleTrackEdit edit(m_pSource);
    // The order keeps a selected block together. In A B C D with 1 and 2 selected, moving up swaps
    // 1 with 0 and then 2 with 1, giving B C A D. Starting from 2 would carry C past B. Moving
    // down needs the reverse order for the same reason.
    if (direction < 0)
        for (auto const i : indices)
            m_pSource->swapEffects((unsigned) chain, i, i - 1);
    else
        for (auto it = indices.rbegin(); it != indices.rend(); ++it)
            m_pSource->swapEffects((unsigned) chain, *it, *it + 1);
    juce::SparseSet<int> rows;
    // The selection follows the effects, so that repeated clicks move the same ones. Ranges
    // exclude their end, so each covers one row: pre effects 1 and 2 moved up become indices 0 and
    // 1, which are rows 1 and 2.
    for (auto const i : indices)
        rows.addRange({ rowFor(chain, i + direction), rowFor(chain, i + direction) + 1 });
    m_list.updateContent();
    m_list.setSelectedRows(rows, juce::sendNotification);
    m_list.repaint();
}
} // namespace vantelo::ui
