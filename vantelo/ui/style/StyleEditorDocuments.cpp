/*
 * Keeps the open styles and pads as documents and makes the one in front the style that the
 * arranger plays. Activating a tab ends in onDocumentActivated, which records the edited style,
 * hands it to the arranger and then brings undo history, mixer, toolbar and panels in line with
 * it. Changes that start in the arranger come the other way through onStyleChanged, which opens
 * them, swaps them into the active document or parks them in m_spPending. m_ownStyleChange tells
 * the two directions apart, so that the page does not answer its own setStyle call. m_spLastStyle
 * and m_pPadDocument remember where each bar was, for setEditType to return to.
 */
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/MessageThread.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/ui/style/ToolbarDocument.h"

namespace vantelo::ui
{
StyleEditorComponent::Document::Document(std::shared_ptr<Style> style) : m_style(std::move(style))
{
    if (m_style != nullptr)
        setName(m_style->m_file.getFileName());
}

StyleEditorComponent::Document* StyleEditorComponent::openStyle(std::shared_ptr<Style> style)
{
    // m_documents owns the document and the bar gets a plain pointer, so it is stored before the
    // bar can activate it. Growing the vector moves the unique_ptr, not the document, so the
    // pointer stays valid.
    auto document = std::make_unique<Document>(std::move(style));
    auto* added = document.get();
    m_documents.push_back(std::move(document));
    m_styleBar.addDocument(added); // which activates it (refused while the arranger plays)
    return added;
}

// A null document is a regular argument: it leaves nothing edited, hides the tabs and the
// information strip, and disables the settings button. setEditType and onDocumentClosing use it
// that way.
void StyleEditorComponent::onDocumentActivated(kormi::ui::MultiDocumentComponent* bar,
                                               kormi::ui::MultiDocumentComponent::Document* doc)
{
    auto* document = dynamic_cast<Document*>(doc);
    // -1 stands for "no document", which skips the cursor call below. A document whose cursor is
    // at tick 0 still gets it restored.
    int64_t tick = -1;
    m_pActive = document;
    m_pCursorDocument = document;
    m_spEdited = document != nullptr ? document->m_style : nullptr;
    publishPlayChord();
    if (document != nullptr)
    {
        tick = document->m_cursorTick;
        // A null document never gets here, so clearing the page keeps both memories. The
        // remembered style also matters on leaving: onTabChanging gives it back to the arranger
        // when a pad was being edited.
        if (bar == &m_styleBar)
            m_spLastStyle = m_spEdited;
        else
            m_pPadDocument = document;
    }

    // Only the page in front drives the arranger: a hidden page (being built at start-up,
    // or switching documents for a caller) leaves the performer's style alone.
    auto* arranger = m_active ? Highlander<Arranger>::instance() : nullptr;
    if (arranger != nullptr && arranger->preset() != nullptr && arranger->preset()->m_pStyle != m_spEdited)
    {
        // The old value is put back instead of false, so that an activation nested in another one
        // does not drop the outer one's flag.
        bool const previous = m_ownStyleChange;
        m_ownStyleChange = true;
        arranger->setStyle(m_spEdited, nullptr, false);
        m_ownStyleChange = previous;
    }
    // Comes after setStyle, because the tick is a position in this document's style and not in the
    // one it replaces.
    if (arranger != nullptr && tick >= 0)
        arranger->setCursorPos((unsigned int) tick);

    if (auto* history = UndoStyle::instance())
        history->resetObject(m_spEdited.get());
    rebuildMixer();

    bool const hasStyle = m_spEdited != nullptr;
    if (auto* settings = toolbarItem(SETTINGS_ITEM))
        settings->setEnabled(hasStyle);
    m_tabs.setVisible(hasStyle);
    m_pInfo->setVisible(hasStyle);
    m_pMemoryPool->setPool(m_spEdited != nullptr ? m_spEdited->m_spMemoryPool : nullptr);
    populatePlayCombo(m_spEdited.get(), true);
    if (auto* save = dynamic_cast<juce::Button*>(toolbarItem(ToolbarDocument<UndoStyle, Style>::SAVE)))
        save->setTooltip(hasStyle ? "Save " + m_spEdited->m_file.getFileName() : juce::String("Save style"));
    repaintAll();
    Arranger::AutoInstructionsReset instructionsReset;
}

// Takes back what the page holds of the document before its tab goes. The cases overlap: closing
// the last style tab in front clears the active pointers through onDocumentActivated, while a pad
// tab, a hidden page or one of several style tabs is handled by the m_pActive test.
void StyleEditorComponent::onDocumentClosing(kormi::ui::MultiDocumentComponent* bar,
                                             kormi::ui::MultiDocumentComponent::Document* doc)
{
    auto* document = dynamic_cast<Document*>(doc);
    if (document == nullptr)
        return;
    if (document->m_style != nullptr && document->m_style == m_spLastStyle)
        m_spLastStyle.reset();
    // The closing tab still counts, so a size of 1 means that none will be left. Dropping the
    // pending style as well keeps setEditType from opening it in the empty bar.
    if (bar == &m_styleBar && m_styleBar.getTabs().size() == 1 && m_active)
    {
        onDocumentActivated(&m_styleBar, nullptr);
        m_spPending.reset();
    }
    if (document == m_pActive)
    {
        m_pActive = nullptr; // the page stops referring to a closed document
        m_pCursorDocument = nullptr;
        publishPlayChord();
    }
    // The bar still holds the document until it has removed its tab: delete it afterwards.
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    // The captured document pointer is only compared, never dereferenced. If the page is gone by
    // then, its m_documents went with it and nothing is left to do.
    juce::MessageManager::callAsync([page, document] {
        if (page == nullptr)
            return;
        std::erase_if(page->m_documents, [document](auto const& d) { return d.get() == document; });
    });
}

// Returns true when the action must not go on, and has then already told the user. Without an
// arranger nothing can be playing, so the answer is false.
bool StyleEditorComponent::refuseWhilePlaying(juce::String const& text)
{
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || !arranger->isPlaying(true))
        return false;
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
    ViewServices::of(this).tell(PLAYING_TITLE, text, options);
    return true;
}

bool StyleEditorComponent::canActivateDocument(kormi::ui::MultiDocumentComponent*,
                                               kormi::ui::MultiDocumentComponent::Document*)
{
    return !refuseWhilePlaying(PLAYING_TEXT);
}

void StyleEditorComponent::applyEditType()
{
    m_styleBar.setVisible(m_editType == Resource::Style);
    m_padBar.setVisible(m_editType == Resource::Pad);
    if (auto* styles = dynamic_cast<juce::Button*>(toolbarItem(STYLES_ITEM)))
        styles->setToggleState(m_editType == Resource::Style, juce::dontSendNotification);
    if (auto* pads = dynamic_cast<juce::Button*>(toolbarItem(PADS_ITEM)))
        pads->setToggleState(m_editType == Resource::Pad, juce::dontSendNotification);
}

void StyleEditorComponent::setEditType(Resource::Type type)
{
    m_editType = type;
    applyEditType();
    if (type != Resource::Style)
    {
        m_padBar.activate(m_pPadDocument);
        repaint();
        return;
    }
    if (m_styleBar.getTabs().empty())
    {
        // enterPage puts the arranger's style into m_spPending before it calls here with an empty
        // bar. Opening it also activates it through the bar.
        if (m_spPending != nullptr)
            openStyle(m_spPending);
        else
            onDocumentActivated(&m_styleBar, nullptr);
        return;
    }
    for (auto const& tab : m_styleBar.getTabs())
    {
        auto* document = dynamic_cast<Document*>(tab->m_pDocument);
        // The match is by style, since that is what m_spLastStyle holds. The null test keeps a
        // document without a style from matching an empty memory.
        if (document != nullptr && m_spLastStyle != nullptr && document->m_style == m_spLastStyle)
        {
            m_styleBar.activate(document);
            return;
        }
    }
    onDocumentActivated(&m_styleBar, nullptr);
}

// The pointers are borrowed from the documents of the bar being edited: they last only as long as
// something still holds those styles.
std::vector<Style*> StyleEditorComponent::openStyles() const
{
    std::vector<Style*> styles;
    auto const& bar = m_editType == Resource::Pad ? m_padBar : m_styleBar;
    for (auto const& tab : bar.getTabs())
        if (auto* document = tab != nullptr ? dynamic_cast<Document*>(tab->m_pDocument) : nullptr)
            if (document->m_style != nullptr)
                styles.push_back(document->m_style.get());
    return styles;
}

void StyleEditorComponent::followPads()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* pads = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pPads.get() : nullptr;
    // Returning early for unchanged pads keeps the page registered once, however often this is
    // called.
    if (pads == m_pPads)
        return;
    if (m_pPads != nullptr)
        m_pPads->removeListener(this);
    m_pPads = pads;
    if (m_pPads != nullptr)
        m_pPads->addListener(this);
}

// Runs work at once on the message thread, else posted there (dropped once the page is gone).
template <class Work>
static void styleEditorOnMessageThread(StyleEditorComponent* page, Work&& work)
{
    juce::Component::SafePointer<StyleEditorComponent> safe(page);
    kormi::onMessageThread([safe, work = std::forward<Work>(work)]() mutable {
        if (safe != nullptr)
            work(safe.getComponent());
    });
}

void StyleEditorComponent::onStyleChanged(std::shared_ptr<Style> style)
{
    // Tested on the calling thread and not in the posted work: the flag is set only while setStyle
    // runs and could be down again by the time the work is done.
    if (m_ownStyleChange)
        return;
    styleEditorOnMessageThread(this, [style](StyleEditorComponent* page) {
        if (!page->m_active)
        {
            // Opened when the page is entered next.
            page->m_styleBar.closeAll();
            page->m_pActive = nullptr;
            page->m_pCursorDocument = nullptr;
            page->m_spEdited.reset();
            page->publishPlayChord();
            // Set after closeAll, and replaced each time: if styles A and B arrive while the page
            // is hidden, only B is opened on entering.
            page->m_spPending = style;
            return;
        }
        page->m_spPending.reset();
        if (style == nullptr)
            return;
        for (auto const& tab : page->m_padBar.getTabs())
            if (auto* document = dynamic_cast<Document*>(tab->m_pDocument);
                document != nullptr && document->m_style == style)
                return; // the page made a pad's style current itself
        // The active document may belong to the pad bar. Only one that sits in the style bar's
        // active tab may have its style replaced.
        bool activeTab = false;
        for (auto const& tab : page->m_styleBar.getTabs())
            activeTab = activeTab || (tab->m_active && tab->m_pDocument == page->m_pActive);
        if (page->m_replacing && page->m_pActive != nullptr && activeTab)
        {
            page->m_pActive->m_style = style;
            page->m_pActive->setName(style->m_file.getFileName());
            page->m_styleBar.updateLayout();
            page->m_styleBar.repaint();
            // The tab is in front already, so the activation is run by hand to pass the new style
            // to the undo history, mixer and panels.
            page->onDocumentActivated(&page->m_styleBar, page->m_pActive);
            return;
        }
        // A style that is already open is brought to the front, so it does not get a second
        // document.
        for (auto const& tab : page->m_styleBar.getTabs())
            if (auto* document = dynamic_cast<Document*>(tab->m_pDocument);
                document != nullptr && document->m_style == style)
            {
                page->m_styleBar.activate(document);
                return;
            }
        page->openStyle(style);
    });
}
} // namespace vantelo::ui
