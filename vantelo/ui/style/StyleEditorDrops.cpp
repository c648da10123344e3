/*
 * Takes files dropped from the browsers and keeps the pad documents in step with the arranger's
 * pads. A dropped style goes to the arranger and returns through onStyleChanged, which reads
 * m_replacing to choose between swapping and opening. A dropped pad starts an assignment, and
 * onPadAssigned then fills in the document. The link between pads and documents is the position:
 * slot n is tab n of the pad bar, so the tabs must stay in slot order.
 */
#include "kormi/IShowProgressAsync.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
// Slots count from 0 and captions from 1: slot 0 without a file reads "P1: Unassigned".
juce::String padDocumentName(int slot, juce::String const& fileName)
{
    return "P" + juce::String(slot + 1) + ": " + (fileName.isEmpty() ? juce::String("Unassigned") : fileName);
}
} // namespace

// Returns null for a slot outside the tabs, so callers can pass an index unchecked but must test
// the result.
StyleEditorComponent::Document* StyleEditorComponent::padDocument(int slot) const
{
    auto const& tabs = m_padBar.getTabs();
    return slot >= 0 && slot < (int) tabs.size() ? dynamic_cast<Document*>(tabs[(size_t) slot]->m_pDocument) : nullptr;
}

bool StyleEditorComponent::isInterestedInDragSource(SourceDetails const& details)
{
    auto const& description = details.description;
    if ((bool) description.getProperty("directory", false))
        return false;
    auto const id = description.getProperty("id", {}).toString();
    // The kind of file must match the bar being edited: a pad is refused while styles are shown,
    // and the other way round.
    return (id == "style" && m_editType == Resource::Style) || (id == "pad" && m_editType == Resource::Pad);
}

void StyleEditorComponent::itemDropped(SourceDetails const& details)
{
    auto const id = details.description.getProperty("id", {}).toString();
    juce::File const file(details.description.getProperty("value", {}).toString());
    if (id == "style")
    {
        // Compares with all the tabs, not just the active one. A file that is already open is
        // logged and the drop ends there, without touching the arranger.
        auto const path = file.getFullPathName();
        for (auto const& tab : m_styleBar.getTabs())
            if (auto* document = dynamic_cast<Document*>(tab->m_pDocument);
                document != nullptr && document->m_style != nullptr
                && document->m_style->m_file.getFullPathName().equalsIgnoreCase(path))
            {
                spdlog::critical("Style already opened");
                return;
            }
        // The arranger's style change puts the loaded style into the active document.
        bool const previous = m_replacing;
        m_replacing = true;
        StyleTreeComponent::setStyle(file, {});
        m_replacing = previous;
        return;
    }
    if (id != "pad")
        return;
    // Looks up the slot of the remembered pad document by its tab position. It stays -1 when no
    // slot matches, and the drop is then ignored.
    int slot = -1;
    for (int i = 0; i < NUM_PADS; ++i)
        if (padDocument(i) == m_pPadDocument)
            slot = i;
    auto* arranger = Highlander<Arranger>::instance();
    auto* pads = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pPads.get() : nullptr;
    if (slot < 0 || pads == nullptr)
        return;
    IShowProgressAsync::run("Assigning pad " + file.getFileName(), true, [pads, slot, file](IProgress* progress) {
        pads->assign(slot, ArrangerPad::MIDI, file, progress);
    });
    m_padBar.activate(padDocument(slot));
}

void StyleEditorComponent::onPadAssigned(Arranger::Pad* pad)
{
    if (pad == nullptr)
        return;
    if (auto* document = padDocument(pad->index()))
    {
        // A pad can have a file but no preset: the document then has no style, yet its caption
        // still shows the file's name.
        document->m_style = pad->m_spPreset != nullptr ? pad->m_spPreset->m_pStyle : nullptr;
        document->setName(padDocumentName(pad->index(), pad->m_file.getFileName()));
        m_padBar.repaint();
    }
}

void StyleEditorComponent::onPadDeassigned(Arranger::Pad* pad)
{
    if (pad == nullptr)
        return;
    if (auto* document = padDocument(pad->index()))
    {
        document->m_style.reset();
        document->setName(padDocumentName(pad->index(), {}));
        m_padBar.repaint();
    }
}
} // namespace vantelo::ui
