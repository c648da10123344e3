/*
 * Opens the desktop window of a plug-in's editor, with or without a list of its programs beside
 * it, and keeps track of the windows alive. install() puts open() into a static hook of
 * AudioPlugin; open() creates the editor, moves it into a new window and hands that window to the
 * caller, who owns it. Each window enters a shared list when constructed and leaves it when
 * destroyed, and closeAll() works from that list. The program list listens to the processor and
 * posts what it hears to the message thread.
 */
#include "vantelo/ui/plugins/PluginWindow.h"

#include "vantelo/ui/main/WindowKeys.h"

#include "kormi/ui/MsgBox.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/audio/PluginRunLoop.h"
#include "vantelo/settings/Options.h"

#include <algorithm>
#include <vector>

namespace vantelo
{
namespace plugin_window
{
namespace
{
/** The windows alive, oldest first (message thread only). */
std::vector<PluginWindow*>& openWindows()
{
    static std::vector<PluginWindow*> windows;
    return windows;
}
} // namespace
} // namespace plugin_window

//==============================================================================
PluginWindow::PresetsComponent::PresetsComponent(juce::AudioProcessor& processor) : m_processor(processor)
{
    m_label.setText("Presets", juce::dontSendNotification);
    m_label.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(m_label);
    m_list.setModel(this);
    addAndMakeVisible(m_list);
    // Selects the current program without notification, so that opening the window does not set a
    // program. The range is half open: for program 3, { 3, 4 } selects row 3 alone.
    if (int const current = m_processor.getCurrentProgram(); m_processor.getNumPrograms() > 0 && current >= 0)
    {
        juce::SparseSet<int> rows;
        rows.addRange({ current, current + 1 });
        m_list.setSelectedRows(rows, juce::dontSendNotification);
    }
    m_processor.addListener(this);
}

PluginWindow::PresetsComponent::~PresetsComponent()
{
    // Unregistering comes first, so no new report can post work; clearing the master then makes
    // the work already posted find a null reference.
    m_processor.removeListener(this);
    masterReference.clear();
}

void PluginWindow::PresetsComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(headerColour));
    g.fillRect(0, 0, getWidth(), bandHeight);
    g.setColour(juce::Colour(accentColour));
    // With a height of 30 or more the line covers y 28 and 29, just below the label, which is 28
    // high.
    g.fillRect(0, std::min(getHeight(), bandHeight) - 2, getWidth(), 2);
}

void PluginWindow::PresetsComponent::resized()
{
    m_label.setBounds(0, 0, getWidth(), labelHeight);
    int const h0 = std::min(getHeight(), bandHeight);
    m_list.setBounds(0, h0, getWidth(), getHeight() - h0);
}

int PluginWindow::PresetsComponent::getNumRows()
{
    return m_processor.getNumPrograms();
}

void PluginWindow::PresetsComponent::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
        g.fillAll(juce::Colour(accentColour));
    g.setColour(m_list.findColour(juce::ListBox::textColourId));
    g.setFont(m_font);
    g.drawText(m_processor.getProgramName(row), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void PluginWindow::PresetsComponent::selectedRowsChanged(int)
{
    // Selection changes caused by refresh() are not the user's choice and must not go back to the
    // processor. An empty selection keeps the program as it is.
    if (m_refreshing || m_list.getNumSelectedRows() < 1)
        return;
    int const row = m_list.getSelectedRow(0);
    // The row is checked against the present program count, which may have shrunk since the list
    // was drawn, and a program that is already current is not set again.
    if (row >= 0 && row < m_processor.getNumPrograms() && row != m_processor.getCurrentProgram())
        m_processor.setCurrentProgram(row);
}

void PluginWindow::PresetsComponent::refresh()
{
    // Stays set until the method returns, since updateContent() can itself report a changed
    // selection when rows have disappeared.
    juce::ScopedValueSetter<bool> refreshing(m_refreshing, true);
    m_list.updateContent();
    int const current = m_processor.getCurrentProgram();
    if (current >= 0 && current < m_processor.getNumPrograms())
    {
        // The selection is replaced unless the current program is already the one selected row.
        if (!m_list.isRowSelected(current) || m_list.getNumSelectedRows() != 1)
        {
            juce::SparseSet<int> rows;
            rows.addRange({ current, current + 1 });
            m_list.setSelectedRows(rows, juce::dontSendNotification);
        }
    }
    m_list.repaint();
}

void PluginWindow::PresetsComponent::audioProcessorParameterChanged(juce::AudioProcessor*, int, float)
{
    // This can be called on any thread, so the repaint is posted. The weak reference is tested on
    // the message thread, where the list may have gone by then.
    juce::MessageManager::callAsync([weak = juce::WeakReference<PresetsComponent>(this)] {
        if (weak != nullptr)
            weak->m_list.repaint();
    });
}

void PluginWindow::PresetsComponent::audioProcessorChanged(juce::AudioProcessor*, ChangeDetails const&)
{
    // Unlike a parameter change this may alter the number of programs, their names or the current
    // one, so it takes a full refresh.
    juce::MessageManager::callAsync([weak = juce::WeakReference<PresetsComponent>(this)] {
        if (weak != nullptr)
            weak->refresh();
    });
}

//==============================================================================
PluginWindow::HostComponent::HostComponent(std::unique_ptr<PresetsComponent> presets,
                                           std::unique_ptr<juce::AudioProcessorEditor> editor)
    : m_presets(std::move(presets)), m_editor(std::move(editor))
{
    addAndMakeVisible(*m_presets);
    addAndMakeVisible(*m_editor);
    // The host takes its size from the editor: one of 600 by 400 gives 800 by 400.
    setSize(m_editor->getWidth() + listWidth, m_editor->getHeight());
}

PluginWindow::HostComponent::~HostComponent()
{
    m_editor.reset();
    m_presets.reset();
}

void PluginWindow::HostComponent::resized()
{
    m_presets->setBounds(0, 0, listWidth, getHeight());
    // Limits the list's share to the width there is, so the editor's width cannot become negative:
    // at 150 wide it gets 0.
    int const x = std::min(getWidth(), listWidth);
    m_editor->setBounds(x, 0, getWidth() - x, getHeight());
}

//==============================================================================
void PluginWindow::install()
{
    AudioPlugin::m_openWindow_S = &PluginWindow::open;
}

std::unique_ptr<EditorWindow> PluginWindow::open(AudioPlugin& plugin)
{
    auto tellNoEditor = [] {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
        kormi::ui::MsgBox::show("UI Not Available", "Plug-in does not have user interface", options, nullptr);
    };
    if (!plugin.hasEditor())
    {
        tellNoEditor();
        return nullptr;
    }

    auto* instance = plugin.getInstance();
    // Without a hosted instance the plug-in itself serves as the processor.
    juce::AudioProcessor& processor = instance != nullptr ? (juce::AudioProcessor&) *instance : plugin;
    juce::PluginDescription description;
    // A processor of another kind leaves the description empty, and with it the window's title.
    if (auto* described = dynamic_cast<juce::AudioPluginInstance*>(&processor))
        described->fillInPluginDescription(description);

    bool const withPresets = showsPresetList();
    // With the list, a new editor is requested directly; without it, the call goes through JUCE's
    // record of the processor's active editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor(withPresets ? processor.createEditor()
                                                                   : processor.createEditorIfNeeded());
    if (editor == nullptr)
    {
        // hasEditor promised one; treat the plug-in as having none.
        tellNoEditor();
        return nullptr;
    }
    auto window =
        std::make_unique<PluginWindow>(description.descriptiveName, processor, std::move(editor), withPresets);
    window->setVisible(true);
    if (instance != nullptr)
    {
        auto const own = instance->getPluginDescription();
        // Both the id and the format have to match, as an id identifies a plug-in only within its
        // format.
        if (own.uniqueId == samplerUniqueId && own.pluginFormatName == "VST3")
            window->setName(samplerTitle);
    }
    // The application's shortcuts are heard there from the start, focus or not.
    if (auto* keys = Highlander<ui::WindowKeys>::instance())
        keys->attachToWindows();
    return window;
}

// A single display at, say, 1.25 turns the list off for windows on all displays.
bool PluginWindow::showsPresetList()
{
    if (Settings::getInt(Settings::Id::plugins_preset_window) == 0)
        return false;
    for (auto const& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.scale != 1.0)
            return false;
    return true;
}

PluginWindow::PluginWindow(juce::String const& title, juce::AudioProcessor& processor,
                           std::unique_ptr<juce::AudioProcessorEditor> editor, bool withPresets)
    : EditorWindow(title, juce::Colours::black, juce::DocumentWindow::closeButton, true), m_pProcessor(&processor)
{
    plugin_window::openWindows().push_back(this);
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    if (withPresets)
    {
        auto host = std::make_unique<HostComponent>(std::make_unique<PresetsComponent>(processor), std::move(editor));
        // Only an observer: the window owns the host through setContentOwned(), and the pointer is
        // valid as long as that content is.
        m_pHost = host.get();
        // Passing true fits the window to its content, so the width and height read next are
        // already the right ones for centring.
        setContentOwned(host.release(), true);
        centreWithSize(getWidth(), getHeight());
    }
    else
    {
        setContentOwned(editor.release(), true);
        centreWithSize(getWidth(), getHeight());
        if (auto* bounds = getConstrainer())
            bounds->checkComponentBounds(this);
    }
}

PluginWindow::~PluginWindow()
{
    auto& windows = plugin_window::openWindows();
    // Leaves the list before the content is deleted, so closeAll() cannot find a window that is
    // half destroyed.
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    // The content is deleted inside deleteEditor(); left to the base class's destructor, it would
    // go outside that call.
    PluginRunLoop::deleteEditor([this] { clearContentComponent(); });
}

void PluginWindow::closeAll()
{
    // Each close deletes its window, which leaves the list: work on a copy, and ask
    // only the windows still alive.
    auto const windows = plugin_window::openWindows();
    for (auto* window : windows)
    {
        // A reference to the live list, not another copy, so it shows which windows earlier closes
        // have removed. The pointer is only compared until it is found there; m_onClose is read
        // after that.
        auto const& alive = plugin_window::openWindows();
        if (std::find(alive.begin(), alive.end(), window) != alive.end() && window->m_onClose)
            window->closeButtonPressed();
    }
}

void PluginWindow::closeButtonPressed()
{
    jassert(m_onClose != nullptr);
    // A copy: the callback deletes this window, and the member with it.
    if (auto const onClose = m_onClose)
        onClose();
}
} // namespace vantelo
