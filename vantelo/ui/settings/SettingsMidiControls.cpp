/*
 * Keeps one tab per midi input device, each with its own controller map, feedback output and
 * function tree. The outer page matches tabs to open ports by device identifier in update(), then
 * lets each tab refresh what it shows. Messages from a port reach the tab as a listener and are
 * passed on the message thread to the map editor that has the focus. On apply() the maps of open
 * tabs are merged with the stored maps of other devices. Import and export work on a single tab,
 * through a menu and a file chooser that finish later than the call that opened them.
 */
#include "vantelo/ui/settings/SettingsMidiControls.h"
#include "vantelo/ui/main/ViewServices.h"
#include "kormi/Strings.h"

#include "kormi/StaticGC.h"
#include "kormi/XmlHelpers.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/settings/ControllersCatalogue.h"
#include "vantelo/ui/settings/SettingsLayout.h"

namespace vantelo::ui
{
namespace
{
namespace midi_controls
{
// Height held back from the tree for the rows below it. The next three values are the steps from
// one row down to the next, and resized() cuts each step when the page is too low.
constexpr int kTreeReserve = 100;
constexpr int kTreeToGeneral = 34;
constexpr int kGeneralToToggle = 20;
constexpr int kToggleToList = 29;
constexpr int kListLabelColumn = 280;
constexpr int kNoteHeight = 40;
// Outside the range 1 to the number of devices, so selectedOutputId() turns it into an empty
// identifier.
constexpr int kNoneItem = -1;
/** Map files bigger than this are no map (a map of every function is a few hundred kilobytes). */
constexpr juce::int64 kMaxImportSize = 16 * 1024 * 1024;

void topLeftLabel(juce::Label& label, juce::String const& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::topLeft);
}

void showImportFailed()
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
    kormi::ui::MsgBox::show("Import Failed", "Failed to parse xml file", options, nullptr);
}

/** What the import and export menu asks the chooser: an ".xml" file to read or to write. */
ViewServices::FileRequest fileRequest(bool forSave)
{
    return { forSave ? "Export" : "Import", juce::File(), "*.xml",
             juce::FileBrowserComponent::canSelectFiles
                 | (forSave ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                            : juce::FileBrowserComponent::openMode) };
}
} // namespace midi_controls
} // namespace

using MidiControlsPage = SettingsComponent::Modules::MidiControlsMap::Page;
using MidiControlsTabs = SettingsComponent::Modules::MidiControlsMap::TabbedComponent;
using MidiControlsMapPage = SettingsComponent::Modules::MidiControlsMap;

//==============================================================================
MidiControlsMapPage::MidiControlsMap(MidiInputDevices& inputs, MidiEngine& engine)
    : m_inputs(inputs), m_engine(engine), m_tabs(std::make_unique<TabbedComponent>())
{
    midi_controls::topLeftLabel(
        m_noDevice,
        "No midi input devices have been found enabled.\nPlease visit the \"SoundDevices - Midi\" page to configure "
        "your devices.");
    midi_controls::topLeftLabel(
        m_note,
        "Note: Be extra careful when you set note events and ensure that the channels which these events are sent "
        "will not conflict with your melody playing.");
    m_note.setFont(m_note.getFont().italicised());
    addAndMakeVisible(*m_tabs);
    addAndMakeVisible(m_noDevice);
    addAndMakeVisible(m_note);
    // Runs last, when the tabs and labels it shows or hides are in place, and creates the first
    // tabs.
    update();
}

MidiControlsMapPage::MidiControlsMap()
    : MidiControlsMap(*Highlander<MidiInputDevices>::instance(), *Highlander<MidiEngine>::instance())
{
}

MidiControlsMapPage::~MidiControlsMap() = default;

MidiControlsPage* MidiControlsMapPage::page(int tabIndex) const
{
    // The cast gives null for an index without a tab as well as for content that is not a Page, so
    // callers test the result.
    return dynamic_cast<Page*>(m_tabs->getTabContentComponent(tabIndex));
}

void MidiControlsMapPage::update()
{
    auto const open = m_inputs.inputs();
    m_noDevice.setVisible(open.empty());
    m_tabs->setVisible(!open.empty());
    m_note.setVisible(!open.empty());
    for (auto const& input : open)
    {
        // Tabs are matched by identifier and not by name, so a renamed device keeps its tab and
        // map. A tab whose device is not in the list is left in place, and refresh() decides what
        // it shows.
        Page* found = nullptr;
        int index = -1;
        for (int t = 0; t < m_tabs->getNumTabs() && found == nullptr; ++t)
            if (auto* p = page(t); p != nullptr && p->m_deviceId == input->getIdentifier())
            {
                found = p;
                index = t;
            }
        if (found != nullptr)
        {
            // The port object may differ from the last one under the same identifier, so it is
            // handed over on every update.
            found->setDevice(input);
            if (m_tabs->getTabNames()[index] != input->getName())
                m_tabs->setTabName(index, input->getName());
            continue;
        }
        auto* created = new Page(input->getIdentifier(), m_inputs, m_engine);
        created->setDevice(input);
        // The last argument gives the tabbed component ownership of the page, which it deletes
        // with the tab.
        m_tabs->addTab(input->getName(), kormi::ui::Constants::Color::BACKGROUND_TAB, created, true);
    }
    // Covers all tabs, not just those matched above, so that a tab whose device has closed changes
    // its view too.
    for (int t = 0; t < m_tabs->getNumTabs(); ++t)
        if (auto* p = page(t))
            p->refresh();
}

std::unique_ptr<juce::XmlElement> MidiControlsMapPage::toXml() const
{
    auto root = std::make_unique<juce::XmlElement>(TAG);
    for (int t = 0; t < m_tabs->getNumTabs(); ++t)
        if (auto* p = page(t); p != nullptr && p->isOpen())
            root->addChildElement(p->toXml().release());
    // Searches the element as it grows, so a copied map counts as present for the ones after it.
    // With A and B open and A, C, C stored, the result is A, B and the first C.
    auto present = [&root](juce::String const& id) {
        for (auto* child : root->getChildIterator())
            if (child->getStringAttribute("deviceId") == id)
                return true;
        return false;
    };
    // Maps of devices that are not open now stay as stored; of several under one id the first.
    if (auto stored = Settings::getXml(Settings::Id::midi_controls_map))
        for (auto* child : stored->getChildIterator())
        {
            auto const id = child->getStringAttribute("deviceId");
            if (id.isNotEmpty() && !present(id))
                root->addChildElement(new juce::XmlElement(*child));
        }
    return root;
}

void MidiControlsMapPage::apply(bool)
{
    if (auto* settings = Highlander<Settings::Manager>::instance())
    {
        // Built before setValue() replaces the setting, because toXml() takes the maps of devices
        // without an open tab from the stored value.
        auto const xml = toXml();
        settings->setValue(Settings::Id::midi_controls_map, xml.get());
    }
}

void MidiControlsMapPage::resized()
{
    using namespace settings_layout;
    int const w = std::max(0, getWidth() - 2 * kInset);
    int const h = std::max(0, getHeight() - 2 * kInset);
    // The note sits under the tabs, where it stays in view on every tab.
    int const note = std::min(h, midi_controls::kNoteHeight);
    // Takes the whole area, overlapping the tabs and the note, since update() never shows it
    // together with them.
    m_noDevice.setBounds(kInset, kInset, w, h);
    m_tabs->setBounds(kInset, kInset, w, h - note);
    m_note.setBounds(kInset, kInset + h - note, w, note);
}

//==============================================================================
MidiControlsTabs::TabbedComponent() : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop) {}

void MidiControlsTabs::popupMenuClickOnTab(int tabIndex, juce::String const&)
{
    if (auto* p = dynamic_cast<Page*>(getTabContentComponent(tabIndex)))
        popupMenu(p, *this);
}

juce::PopupMenu MidiControlsTabs::createMenu(Page const& page)
{
    juce::PopupMenu menu;
    menu.addItem(MENU_IMPORT, "Import...");
    menu.addItem(MENU_EXPORT, "Export...", page.isOpen());
    return menu;
}

void MidiControlsTabs::popupMenu(Page* page, juce::Component const& from)
{
    if (page == nullptr)
        return;
    // The menu and the chooser answer later, when the page may be gone. Both callbacks test the
    // safe pointer before they use it.
    juce::Component::SafePointer<Page> safe(page);
    auto& services = ViewServices::of(&from);
    services.showMenu(createMenu(*page), juce::PopupMenu::Options(), [safe, &services](int result) {
        if (safe == nullptr || result == 0)
            return;
        // Any result other than 0 and MENU_EXPORT is handled as an import, so a further menu item
        // needs its own branch here.
        bool const save = result == MENU_EXPORT;
        services.chooseFile(midi_controls::fileRequest(save), [safe, save](juce::File const& file) {
            if (safe == nullptr || file == juce::File())
                return;
            if (save)
                safe->exportTo(file);
            else
                safe->importFrom(file);
        });
    });
}

//==============================================================================
MidiControlsPage::Page(juce::String const& deviceId, MidiInputDevices& inputs, MidiEngine& engine)
    : m_deviceId(deviceId), m_inputs(inputs), m_engine(engine), m_alive(std::make_shared<std::atomic<Page*>>(this))
{
    // Registers once, with the first page, the release of the openness states that all pages share
    // by device identifier.
    static bool const cleanup = [] {
        StaticGC::add([] {
            for (auto& [id, state] : m_openessStates)
                delete state;
            m_openessStates.clear();
        });
        return true;
    }();
    juce::ignoreUnused(cleanup);

    if (auto stored = Settings::getXml(Settings::Id::midi_controls_map))
        for (auto* child : stored->getChildIterator())
            if (child->getStringAttribute("deviceId") == m_deviceId)
            {
                m_controller.functional().fromXmlElement(child, MidiControlsMap::TAG);
                // The attribute is the inverse of the toggle: breakCC 0 switches it on, while 1 or
                // a missing attribute leaves it off. toXml() writes it the same way round.
                m_fallThrough.setToggleState(!child->getBoolAttribute("breakCC", true), juce::dontSendNotification);
            }

    m_closed.setText("Device is closed", juce::dontSendNotification);
    m_closed.setJustificationType(juce::Justification::topLeft);
    m_closed.setColour(juce::Label::textColourId, juce::Colours::red);
    m_messagesGroup.m_title = "Midi Messages";
    m_messagesGroup.m_link.setButtonText("Import/Export");
    m_messagesGroup.m_link.setVisible(true);
    m_messagesGroup.m_link.onClick = [this] { TabbedComponent::popupMenu(this, *this); };
    m_generalGroup.m_title = "General";
    m_outputLabel.setText("Leds Feedback Midi Output Device:", juce::dontSendNotification);
    m_outputLabel.setJustificationType(juce::Justification::centredRight);
    m_outputLabel.attachToComponent(&m_outputList, true);
    // Added hidden, as refresh() alone decides which of them show for an open or a closed device.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &m_tree, &m_closed, &m_messagesGroup, &m_generalGroup, &m_outputList, &m_fallThrough })
        addChildComponent(c);

    auto* controller = &m_controller;
    auto* root = createControllersRootItem([controller](juce::String const& caption, int id) -> KeyMapTree::DataItem* {
        // Ids above midi_panic get no item in this tree.
        if (id > MidiController::Functional::midi_panic)
            return nullptr;
        auto* item = new KeyMapTree::DataItem(caption, KeyMapTree::FLAG_MIDI, (uint32_t) id);
        // Each item points to the controller of its own page, so the tabs of two devices do not
        // share assignments.
        item->m_pController = controller;
        return item;
    });
    auto const state = m_openessStates.find(m_deviceId);
    m_tree.rebuild(root, state != m_openessStates.end() ? state->second : nullptr);

    // Listening starts last, when the controls and the tree that the callbacks rely on exist.
    m_inputs.addListener(this);
    m_engine.addListener(this);
    m_listening = true;
}

MidiControlsPage::~Page()
{
    if (m_listening)
    {
        m_inputs.removeListener(this);
        m_engine.removeListener(this);
    }
    // Learn calls still queued hold their own share of m_alive. They find null there and stop,
    // instead of reaching a deleted page.
    m_alive->store(nullptr);
    // The lookup creates a null slot the first time a device is seen, which is harmless to delete.
    // The next page for this device rebuilds its tree from the state saved here.
    auto& slot = m_openessStates[m_deviceId];
    delete slot;
    slot = m_tree.getOpennessState(true).release();
}

void MidiControlsPage::setDevice(std::shared_ptr<MidiInputPort> const& input)
{
    m_device = input;
    // Atomic because onInputMidiMessage() compares against it and may run on a thread other than
    // the message thread.
    m_pSource.store(input.get());
    m_controller.setMidiInput(input.get());
}

void MidiControlsPage::refresh()
{
    bool const open = isOpen();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &m_tree, &m_fallThrough, &m_messagesGroup,
                                                                        &m_generalGroup, &m_outputList })
        c->setVisible(open);
    m_closed.setVisible(!open);

    // The handler is detached while the list is refilled, so that no passing selection binds an
    // output.
    m_outputList.onChange = nullptr;
    m_outputList.clear(juce::dontSendNotification);
    m_outputIds.clear();
    m_outputList.addItem("None", midi_controls::kNoneItem);
    // "None" is selected first and stays so unless the bound output is found among the devices
    // below. A closed page lists nothing else.
    m_outputList.setSelectedId(midi_controls::kNoneItem, juce::dontSendNotification);
    if (open)
    {
        auto const output = m_controller.output();
        auto const current = output != nullptr && output->m_pDevice != nullptr && output->m_pDevice->output != nullptr
                                 ? output->m_pDevice->output->getIdentifier()
                                 : juce::String();
        for (auto* device : m_engine.devices())
        {
            auto const info = device->info();
            m_outputIds.push_back(info.identifier);
            // Item ids are positions counted from 1, because a combo box uses 0 for no selection.
            // The second device gets id 2 and its identifier is m_outputIds[1].
            int const itemId = (int) m_outputIds.size();
            m_outputList.addItem(info.name, itemId);
            if (current.isNotEmpty() && info.identifier == current)
                m_outputList.setSelectedId(itemId, juce::dontSendNotification);
        }
    }
    m_outputList.onChange = [this] { applyOutputSelection(); };
    // The feedback output follows the final selection: one that is not open any more goes.
    applyOutputSelection();
}

juce::String MidiControlsPage::selectedOutputId() const
{
    int const id = m_outputList.getSelectedId();
    return id >= 1 && id <= (int) m_outputIds.size() ? m_outputIds[(size_t) id - 1] : juce::String();
}

void MidiControlsPage::applyOutputSelection()
{
    auto const id = selectedOutputId();
    auto* device = id.isNotEmpty() ? m_engine.findDevice(id) : nullptr;
    m_controller.bindOutput(device);
}

void MidiControlsPage::onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info)
{
    auto const id = selectedOutputId();
    // Releases the output only if the closed device is the selected one. The list keeps its
    // entries until the next refresh().
    if (id.isNotEmpty() && id == info.identifier)
        m_controller.bindOutput(nullptr);
}

bool MidiControlsPage::onInputMidiMessage(MidiInputPort* source, juce::MidiMessage const& message)
{
    if (message.getRawDataSize() < 2)
        return true;
    // The low four bits hold the channel and are masked off: 0xB3, a controller on the fourth
    // channel, becomes 0xB0 and passes. Pitch bend, 0xE0, does not. Note off, note on, controller
    // and program change go on to learning.
    int const kind = message.getRawData()[0] & 0xF0;
    if (kind != 0x80 && kind != 0x90 && kind != 0xB0 && kind != 0xC0)
        return true;
    // A message from another port must not be learned in this tab, even if one of its editors has
    // the focus.
    if (source == nullptr || source != m_pSource.load())
        return true;
    // Captures a copy of the message and the shared m_alive rather than this, since the call may
    // run after both the message and the page are gone.
    auto learn = [alive = m_alive, copy = message] {
        auto* page = alive->load();
        if (page == nullptr)
            return;
        auto* editor = dynamic_cast<KeyMapTree::ViewItem::Component::ControllerMapEditor*>(
            juce::Component::getCurrentlyFocusedComponent());
        // Each page checks that the focused editor lies inside itself, so at most one tab takes
        // the message.
        if (editor == nullptr || editor->findParentComponentOfClass<Page>() != page)
            return;
        editor->send(copy);
    };
    // Focus and editors belong to the message thread, so a call from any other thread is queued
    // there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        learn();
    else
        juce::MessageManager::callAsync(std::move(learn));
    return true;
}

std::unique_ptr<juce::XmlElement> MidiControlsPage::toXml() const
{
    auto element = m_controller.functional().toXmlElement(MidiControlsMap::TAG);
    element->setAttribute("deviceId", m_deviceId);
    element->setAttribute("breakCC", m_fallThrough.getToggleState() ? 0 : 1);
    return element;
}

bool MidiControlsPage::importFrom(juce::File const& file)
{
    std::unique_ptr<juce::XmlElement> xml;
    // The size is checked before loading, so an oversized file is never read into memory. It
    // leaves xml null and ends in the same message as a file that does not parse.
    if (file.existsAsFile() && file.getSize() <= midi_controls::kMaxImportSize)
        xml = kormi::parseXml(kormi::loadText(file));
    // Anything but a map (no XML, another root) is refused the same way: the map stays.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(MidiControlsMap::TAG))
    {
        midi_controls::showImportFailed();
        return false;
    }
    // The assignments only: the tab keeps its own feedback output.
    xml->removeAttribute("leds_output_id");
    m_controller.functional().fromXmlElement(xml.get(), MidiControlsMap::TAG);
    // Makes the tree follow the imported assignments. They reach the settings only with the next
    // apply().
    m_tree.rebuild();
    return true;
}

bool MidiControlsPage::exportTo(juce::File const& file) const
{
    auto element = m_controller.functional().toXmlElement(MidiControlsMap::TAG);
    // Replaces the output so that the file names no device of this computer. Unlike toXml(), this
    // adds neither deviceId nor breakCC.
    element->setAttribute("leds_output_id", "None");
    return element->writeTo(file, juce::XmlElement::TextFormat());
}

void MidiControlsPage::resized()
{
    using namespace settings_layout;
    int const w = std::max(0, getWidth() - 2 * kInset);
    int const h = std::max(0, getHeight() - 2 * kInset);
    int const a = std::min(h, kHeaderHeight);
    int const r = h - a;
    // For a page 400 high, h is 386, r is 366 and the tree gets 266. The general header then lands
    // at 307, the toggle at 327 and the list at 356, ending at 382, above the bottom edge of 393.
    int const t = r - std::min(r, midi_controls::kTreeReserve);
    m_messagesGroup.setBounds(kInset, kInset, w, kHeaderHeight);
    m_tree.setBounds(kInset, kInset + a, w, t);
    m_closed.setBounds(kInset, kInset + a, w, t);
    int const bottom = kInset + h;
    int const y2 = kInset + std::min(h, t + midi_controls::kTreeToGeneral);
    m_generalGroup.setBounds(kInset, y2, w, kHeaderHeight);
    int const y3 = y2 + std::min(std::max(0, bottom - y2), midi_controls::kGeneralToToggle);
    m_fallThrough.setBounds(kInset, y3, w, kRowHeight);
    int const y4 = y3 + std::min(std::max(0, bottom - y3), midi_controls::kToggleToList);
    // The column left of the list is for its attached label, which follows the list. On a page
    // narrower than the column the list has no width.
    int const x = std::min(w, midi_controls::kListLabelColumn);
    m_outputList.setBounds(kInset + x, y4, w - x, kRowHeight);
}
} // namespace vantelo::ui
