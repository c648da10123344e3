/*
 * Connects the main window's Undo, Redo and Save with the style editor while the page exists, and
 * saves a style known only by reference. Both save routes end in CommandTarget::saveStyle, which
 * takes a shared pointer; sharedStyle finds the one that already owns the style.
 */
#include "vantelo/ui/style/StyleEditorComponent.h"

#include "vantelo/ui/main/CommandTarget.h"

namespace vantelo::ui
{
void StyleEditorComponent::fillCommandSlots(bool fill)
{
    auto* target = Highlander<CommandTarget>::instance();
    if (target == nullptr)
        return;
    auto& h = target->m_handlers;
    // The save handler captures this page, so the slots have to be emptied before the page goes;
    // the destructor does that first.
    if (!fill)
    {
        h.styleHistory = {};
        h.saveStyle = nullptr;
        return;
    }
    auto const stopped = [] {
        auto* arranger = Highlander<Arranger>::instance();
        return arranger == nullptr || !arranger->isPlaying();
    };
    // The demand for a stopped arranger lies in canUndo and canRedo; undo and redo themselves
    // don't check it.
    h.styleHistory.canUndo = [stopped] {
        return UndoStyle::instance() != nullptr && UndoStyle::instance()->canUndo() && stopped();
    };
    h.styleHistory.canRedo = [stopped] {
        return UndoStyle::instance() != nullptr && UndoStyle::instance()->canRedo() && stopped();
    };
    h.styleHistory.undo = [] {
        if (auto* history = UndoStyle::instance())
            history->undo();
    };
    h.styleHistory.redo = [] {
        if (auto* history = UndoStyle::instance())
            history->redo();
    };
    // Save: the style's own file behind the protection and backup guards; Save As: the chosen file.
    h.saveStyle = [this](std::shared_ptr<Style> const& style, juce::File const& chosen) {
        if (style == nullptr)
            return;
        // An empty chosen file becomes a null pointer, which selects the style's own file.
        CommandTarget::saveStyle(style, chosen != juce::File() ? &chosen : nullptr, {}, ViewServices::of(this));
        if (auto* group = m_pDocumentGroup)
            group->updateToolbarComponents();
    };
}

// Compares addresses and returns an existing owner, because a new shared_ptr made from the
// reference would delete the style a second time. Null means that none of the three places holds
// it.
std::shared_ptr<Style> StyleEditorComponent::sharedStyle(Style const& style) const
{
    if (m_spEdited.get() == &style)
        return m_spEdited;
    for (auto const& document : m_documents)
        if (document != nullptr && document->m_style.get() == &style)
            return document->m_style;
    if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
        if (arranger->preset()->m_pStyle.get() == &style)
            return arranger->preset()->m_pStyle;
    return nullptr;
}

bool StyleEditorComponent::saveOwnFile(Style& style)
{
    bool const written = CommandTarget::saveStyle(sharedStyle(style), nullptr, {}, ViewServices::of(this));
    if (auto* group = m_pDocumentGroup)
        group->updateToolbarComponents();
    return written;
}
} // namespace vantelo::ui
