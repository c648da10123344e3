// The editor window's two library panels and what a file chosen in them does.

#include "ombrix/ui/PluginEditor.h"
#include "kormi/Strings.h"

#include <cstring>

#include "ombrix/Ombrix.h"
#include "ombrix/Synth.h"
#include "ombrix/ui/LibraryComponent.h"

#include "kormi/ui/zsf.h"

#include <stdexcept>

namespace ombrix::ui
{
// Builds the instruments panel, opens its tree at the loaded instrument's file if there is one,
// and hands the panel to m_overlay. A double-click ends in loadInstrument.
void PluginEditor::showInstrumentsLibrary()
{
    auto* panel = new LibraryComponent(*this, LibraryComponent::Class::InstrumentsRoot);
    panel->setName("Library");
    juce::Component::SafePointer<PluginEditor> self(this);
    panel->m_tree.itemDoubleClicked = [self](juce::File const& file) {
        // Posted so that loadInstrument, which hides the overlay, runs after the tree's
        // double-click handler has returned. The file is captured by value because the reference
        // ends with the handler, and self turns null if the editor is deleted before the message
        // arrives.
        juce::MessageManager::callAsync([self, file] {
            if (self != nullptr)
                self->loadInstrument(file);
        });
    };
    auto const instrument = m_processor.instrument();
    if (instrument != nullptr)
    {
        auto& tree = panel->m_tree;
        // The folders have to be opened first, since the loop below looks for the file among the
        // sub-items of the columns then present.
        tree.restoreOpenessFromHierarchy(dev::LibraryTree::getFileHierarchy(
            dev::LibraryTree::folderOf(LibraryComponent::Class::InstrumentsRoot), instrument->file));
        auto const wanted = instrument->file.getFullPathName();
        bool found = false;
        for (auto* column : tree.m_pChild->columns)
        {
            // The inner break leaves just the inner loop, so found is what ends the walk over the
            // columns. A column without an item ends it too.
            if (found || column->item == nullptr)
                break;
            for (int i = 0; i < column->item->getNumSubItems(); ++i)
                if (auto* item = column->item->getSubItem(i); item != nullptr && item->getUniqueName() == wanted)
                {
                    // Selected without a notification, so showing the current instrument does not
                    // count as the user picking it.
                    item->setSelected(true, false, juce::dontSendNotification);
                    found = true;
                    break;
                }
        }
    }
    m_overlay.show(panel, true, instrument != nullptr, nullptr);
}

// Same flow as showInstrumentsLibrary, but a double-click ends in addSamplesMap. The mode travels
// by value through both lambdas, so the choice made on opening applies to whatever file is picked
// later.
void PluginEditor::showSamplingLibrary(int mode)
{
    auto* panel = new LibraryComponent(*this, LibraryComponent::Class::SamplesMapsRoot);
    panel->setName("Sample Maps");
    juce::Component::SafePointer<PluginEditor> self(this);
    panel->m_tree.itemDoubleClicked = [self, mode](juce::File const& file) {
        juce::MessageManager::callAsync([self, file, mode] {
            if (self != nullptr)
                self->addSamplesMap(file, mode);
        });
    };
    // Reopens the folders as they were when this panel was last closed. Nothing is restored on the
    // first showing, when no state has been kept, or when the saved root was not open.
    if (m_pSamplingLibraryState != nullptr && m_pSamplingLibraryState->getTagName().equalsIgnoreCase("OPEN"))
        panel->m_tree.m_pChild->restorOpenessStateOnColumn(*m_pSamplingLibraryState, 0);
    m_overlay.show(panel, true, m_processor.instrument() != nullptr, [self](juce::Component* content) {
        if (self == nullptr)
            return;
        // The callback receives a plain component, so the cast decides whether there is a tree
        // whose state can be kept for the next showing.
        if (auto* closed = dynamic_cast<LibraryComponent*>(content))
            self->m_pSamplingLibraryState = closed->m_tree.getOpennessState(true);
    });
}

// Feeds the file's bytes to setStateInformation, the entry through which a host restores a
// plugin's state, and then reads m_lastError to learn how it went. A file that cannot be opened
// leaves both the instrument and the overlay as they were.
void PluginEditor::loadInstrument(juce::File const& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return;
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes);
    m_processor.setStateInformation(bytes.getData(), (int) bytes.getSize());
    m_overlay.hide();
    if (m_processor.m_lastError.isNotEmpty())
    {
        juce::Component::SafePointer<PluginEditor> self(this);
        // Copied now, because the message is shown later and m_lastError may have changed by then.
        auto const error = m_processor.m_lastError;
        juce::MessageManager::callAsync([self, error] {
            if (self == nullptr)
                return;
            self->m_overlay.show(new Foreground::Message("Failed to Read Instrument", error,
                                                         juce::MessageBoxIconType::WarningIcon,
                                                         Foreground::Message::OK | Foreground::Message::LOGS_LINK,
                                                         MESSAGE_WIDTH, MESSAGE_HEIGHT),
                                 true, true, [self](juce::Component*) {
                                     // Once the error is dismissed, the library comes back if no
                                     // instrument is loaded, so the user can pick another. With an
                                     // instrument present the editor simply stays on it.
                                     if (self == nullptr || self->m_processor.instrument() != nullptr)
                                         return;
                                     juce::MessageManager::callAsync([self] {
                                         if (self != nullptr)
                                             self->showInstrumentsLibrary();
                                     });
                                 });
        });
        return;
    }
    if (auto const instrument = m_processor.instrument())
    {
        // Recorded after a load without error. The toolbar takes its caption from this path and
        // Save Instrument writes to it, so it has to be set before update().
        instrument->file = file;
        m_pToolbar->update();
    }
}

// Mode 0 replaces the selected layer's maps, mode 1 adds to them, and other values change nothing
// but still close the overlay. Without an instrument or a selected layer the call does nothing.
void PluginEditor::addSamplesMap(juce::File const& file, int mode)
{
    auto const instrument = m_processor.instrument();
    auto* layer = m_instrumentView.selectedLayer();
    if (instrument == nullptr || layer == nullptr)
        return;
    instrument->safeCallbackOnLayerSounds(layer, [this, &file, mode](Synth* l, juce::Thread* thread) {
        try
        {
            if (mode == 0)
            {
                // Voices are stopped before the maps are cleared, so that none is left playing
                // from a map that is about to go.
                Instrument::stopLayerVoices(l);
                l->sounds.maps.clear();
            }
            if (mode == 0 || mode == 1)
                l->sounds.addSamplesMap(file, l, thread);
            m_overlay.hide();
            return true;
        }
        catch (std::runtime_error const& e)
        {
            m_overlay.hide();
            m_overlay.show(new Foreground::Message(
                               "Failed to Add Samples Map", kormi::textFromBytes(e.what(), std::strlen(e.what())),
                               juce::MessageBoxIconType::WarningIcon,
                               Foreground::Message::OK | Foreground::Message::LOGS_LINK, MESSAGE_WIDTH, MESSAGE_HEIGHT),
                           true, true, nullptr);
            return false;
        }
    });
}

// Returns one line per file that has no path or does not exist, maps before samples, and an empty
// string when nothing is missing. One absent map Kick.osamp gives "SamplesMap: Kick.osamp".
juce::String PluginEditor::missingResources(std::vector<juce::File> const& samplesMaps,
                                            std::vector<juce::File> const& samples)
{
    juce::StringArray lines;
    for (auto const& f : samplesMaps)
        if (f.getFullPathName().isEmpty() || !f.exists())
            lines.add("SamplesMap: " + f.getFileName());
    for (auto const& f : samples)
        if (f.getFullPathName().isEmpty() || !f.exists())
            lines.add("Samples: " + f.getFileName());
    return lines.joinIntoString("\n");
}

// Acts just when the overlay is showing a library panel; with other content, or none, it returns
// without looking for missing files.
void PluginEditor::reportMissingResources(std::shared_ptr<Instrument> const& instrument)
{
    if (instrument == nullptr || !m_overlay.isVisible()
        || dynamic_cast<LibraryComponent*>(m_overlay.m_content) == nullptr)
        return;
    juce::Component::SafePointer<PluginEditor> self(this);
    // Posted ahead of the report below. Messages are delivered in order, so this hides the library
    // and cannot hide the report.
    juce::MessageManager::callAsync([self] {
        if (self != nullptr && self->m_overlay.isVisible())
            self->m_overlay.hide();
    });
    std::vector<juce::File> maps, samples;
    instrument->findDepenencies(maps, samples, false);
    auto const report = missingResources(maps, samples);
    if (report.isEmpty())
        return;
    juce::MessageManager::callAsync([self, report] {
        if (self == nullptr)
            return;
        self->m_overlay.show(new Foreground::Message("Missing Resources", report, juce::MessageBoxIconType::WarningIcon,
                                                     Foreground::Message::OK, kormi::ui::zsf::scaled(MISSING_WIDTH),
                                                     kormi::ui::zsf::scaled(MISSING_HEIGHT)),
                             true, true, nullptr);
    });
}
} // namespace ombrix::ui
