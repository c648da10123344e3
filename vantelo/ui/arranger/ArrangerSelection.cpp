/*
 * Turns numbered requests, such as a view, list item, page, melody track, style memory or pad,
 * into actions on the page's widgets or the running preset. The select, encoder and scroll methods
 * wrap their work in task, so state such as m_active or the running preset is read when the work
 * runs, not when the request came in. List requests find the focused browser through
 * m_pSoleViewFocus, narrow it to its paged list with listView, and do nothing if there is none.
 * The list's m_focusIndex is the shared highlight: encoder turns move it, and OPEN_ITEM clicks the
 * item it points at.
 */
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include "kormi/ui/TreeSoleView.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerMemories.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace arranger_selection
{
using Upper = ArrangerComponent::Upper;

// These two are encoder targets below the views, which start at 0. UP_ONE_LEVEL has the same value
// as OPEN_ITEM, but selectFile reads it as an item index, so the two never meet.
constexpr int TOP_LEVEL = -2;
constexpr int OPEN_ITEM = -1;
constexpr int UP_ONE_LEVEL = -1;
constexpr int STYLE_MEMORIES = 4;

/** The left tab of a left-pane view, or -1 for the right pane's views. */
int leftTabOf(int view)
{
    switch (view)
    {
        case ArrangerComponent::STYLES_VIEW: return 0;
        case ArrangerComponent::BANKS_VIEW: return 1;
        case ArrangerComponent::PRESETS_VIEW: return 2;
        case ArrangerComponent::SONGS_VIEW: return 3;
        case ArrangerComponent::AUDIO_VIEW: return 4;
        case ArrangerComponent::LYRICS_VIEW: return 5;
        case ArrangerComponent::PATTERNS_VIEW: return 6;
        case ArrangerComponent::PADS_VIEW: return 7;
        default: return -1;
    }
}

/** The right tab of a right-pane view, or -1. */
int rightTabOf(int view)
{
    switch (view)
    {
        case ArrangerComponent::INSTRUMENTS_VIEW: return Upper::INSTRUMENTS_TAB;
        case ArrangerComponent::MELODY_VIEW: return Upper::MELODY_TAB;
        case ArrangerComponent::PHYSICAL_VIEW: return Upper::PHYSICAL_TAB;
        case ArrangerComponent::LYRICS_TEXT_VIEW: return Upper::LYRICS_TAB;
        default: return -1;
    }
}

// A missing browser and one that is not in paged mode both give null, so callers need a single
// check.
kormi::ui::TreeSoleView* listView(FileTreeComponentBase* browser)
{
    if (browser == nullptr || (browser->m_viewFlags & FileTreeComponentBase::VIEW_PAGED) == 0)
        return nullptr;
    return browser->m_pSoleView.get();
}

// Matches the page's own number, not its position in m_pages: the strip holds buttons for just a
// range of pages, and BACK is looked up the same way. Null means the page has no button now.
kormi::ui::TreeSoleView::Page* shownPage(kormi::ui::TreeSoleView& view, int index)
{
    for (auto* page : view.m_pages)
        if (page->m_index == index)
            return page;
    return nullptr;
}

void refresh(kormi::ui::TreeSoleView& view)
{
    view.m_table.updateContent();
    view.m_table.repaint();
}

/** The page holding the highlighted item current when its button is shown; repainted in any case. */
bool showHighlightedPage(kormi::ui::TreeSoleView& view)
{
    // With 10 items to a page, highlight 23 lies on page 23 / 10 = 2. A capacity below 1 falls
    // back to page 0, which also avoids a division by zero.
    auto const m = kormi::ui::TreeSoleView::maxPageItems();
    auto const pageIndex = m < 1 ? 0 : view.m_focusIndex / m;
    auto* page = shownPage(view, pageIndex);
    if (page != nullptr && page != view.m_pCurrentPage)
        view.setPage(page, false);
    // Needed even when the page stays the same, because the highlight may have moved within it.
    refresh(view);
    return page != nullptr;
}

/** Moves the highlight by delta, stopping at both ends, and turns to its page. */
void moveHighlight(kormi::ui::TreeSoleView& view, int delta)
{
    auto* current = view.m_pCurrentItem;
    if (current == nullptr)
        return;
    // The highlight runs over all the sub-items of the current item, not just those on the visible
    // page.
    auto const n = current->getNumSubItems();
    auto const h = view.m_focusIndex;
    int next = 0;
    // With 10 items, highlight 8 and delta 5, 13 is cut to 9; a further step finds 9 + 1 >= 10 and
    // returns without a repaint. From -1 (no highlight) a step of 1 lands on 0, while an empty
    // list returns at once and never gets an index.
    if (delta > 0)
    {
        if (h + 1 >= n)
            return;
        next = std::min(h + delta, n - 1);
    }
    else
    {
        if (h < 1)
            return;
        next = std::max(h + delta, 0);
    }
    // Stored before the page is turned, since showHighlightedPage works out the page from it.
    view.m_focusIndex = next;
    if (showHighlightedPage(view))
        return;
    // Its page has no button in the strip: the strip's previous or next group first.
    view.moveRange(delta, true);
    showHighlightedPage(view);
}

/** Runs work on the message thread while the page lives (at once when already there). */
template <class Work>
void task(ArrangerComponent* page, Work&& work)
{
    onMessageThreadOf(page, std::forward<Work>(work));
}

void lightStyleMemory(int index)
{
    auto* controller = Highlander<ArrangerComponent::Controller>::instance();
    if (controller != nullptr)
        controller->selectStylePreset(index);
}
} // namespace arranger_selection
} // namespace

// Null for a view that has no browser here, such as the melody or lyrics text view, and also while
// the view's browser has no instance. Callers must check for it.
FileTreeComponentBase* ArrangerComponent::browserOfView(int view)
{
    switch (view)
    {
        case STYLES_VIEW: return StyleTreeComponent::instance();
        case INSTRUMENTS_VIEW: return Highlander<InstrumentTreeComponent>::instance();
        case PRESETS_VIEW: return PresetTreeComponent::instance();
        case BANKS_VIEW: return BankTreeComponent::instance();
        case SONGS_VIEW: return SongTreeComponent::instance();
        case AUDIO_VIEW: return AudioTreeComponent::instance();
        case LYRICS_VIEW: return LyricsTreeComponent::instance();
        case PATTERNS_VIEW: return PatternTreeComponent::instance();
        case PADS_VIEW: return PadTreeComponent::instance();
        default: return nullptr;
    }
}

void ArrangerComponent::selectView(int view)
{
    arranger_selection::task(this, [view](ArrangerComponent& page) {
        if (page.m_active)
            page.showView(view);
    });
}

// Runs on the caller's thread and does not look at m_active; selectView and encoderNavigation see
// to both before calling it.
void ArrangerComponent::showView(int view)
{
    using namespace arranger_selection;
    // Read before a tab is selected, because the test below needs the browser that had the focus
    // when the request came.
    auto* focused = getActiveFileTreeComponentToSelect(m_pSoleViewFocus.get());
    if (view < 0 || view >= VIEWS)
        return;
    if (auto const right = rightTabOf(view); right >= 0)
    {
        auto& tabs = m_pUpper->right().tabs();
        tabs.setSelected(tabs.getTabs()[static_cast<size_t>(right)]);
        return;
    }
    auto& tabs = m_pUpper->left().tabs();
    // A view that got past rightTabOf must be listed in leftTabOf: its -1 would become a huge
    // index through the cast. A view added to the enumeration therefore needs an entry in one of
    // the two tables.
    auto* tab = tabs.getTabs()[static_cast<size_t>(leftTabOf(view))];
    // Asking again for the view already in front and focused leaves the tab alone. With
    // m_reselectView set, its list goes back to the root; otherwise nothing changes.
    if (tabs.getSelected() == tab && focused != nullptr && focused == browserOfView(view))
    {
        if (auto* list = listView(focused); list != nullptr && m_reselectView)
            list->setCurrentItem(list->m_pRootItem);
        return;
    }
    // Also when the tab is in front but the focus is in the right pane: it comes back.
    tabs.setSelected(tab);
}

// The first turn towards another browser just brings it to the front; its delta is not applied.
// Turns after that, with the browser focused, move the highlight.
void ArrangerComponent::encoderNavigation(int target, int delta)
{
    using namespace arranger_selection;
    arranger_selection::task(this, [target, delta](ArrangerComponent& page) {
        if (!page.m_active || target < TOP_LEVEL || target >= VIEWS)
            return;
        // Both act on the list that has the focus, whichever view that is, and ignore delta.
        if (target == TOP_LEVEL || target == OPEN_ITEM)
        {
            auto* list = listView(getActiveFileTreeComponentToSelect(page.m_pSoleViewFocus.get()));
            if (list == nullptr)
                return;
            if (target == TOP_LEVEL)
                list->setCurrentItem(list->m_pRootItem);
            else
            {
                // The highlight is passed through a local copy, so the call cannot alter
                // m_focusIndex through that pointer.
                auto highlighted = list->m_focusIndex;
                list->simulateItemClick(0, &highlighted);
            }
            return;
        }
        // A range over enumerators: their declared order decides which views the encoder skips, so
        // reordering them changes this test.
        if (target >= PATTERNS_VIEW && target <= LYRICS_TEXT_VIEW)
            return;
        auto* browser = browserOfView(target);
        auto* list = listView(browser);
        if (list == nullptr)
            return;
        auto* focused = getActiveFileTreeComponentToSelect(page.m_pSoleViewFocus.get());
        if (focused == browser)
        {
            moveHighlight(*list, delta);
            return;
        }
        page.showView(target);
        // A list shown without a highlight gets one on its first item, so OPEN_ITEM has something
        // to click and the next turn a place to start from. An existing highlight is kept.
        if (list->m_focusIndex < 0)
        {
            list->m_focusIndex = 0;
            refresh(*list);
        }
    });
}

void ArrangerComponent::selectFile(int index)
{
    using namespace arranger_selection;
    arranger_selection::task(this, [index](ArrangerComponent& page) {
        if (!page.m_active)
            return;
        auto* list = listView(getActiveFileTreeComponentToSelect(page.m_pSoleViewFocus.get()));
        if (list == nullptr)
            return;
        if (index == UP_ONE_LEVEL)
        {
            // Going up is a press of the strip's BACK page, so it does nothing while that page is
            // absent or disabled, as a click would.
            if (auto* back = shownPage(*list, kormi::ui::TreeSoleView::BACK); back != nullptr && back->isEnabled())
                list->setPage(back, true);
            return;
        }
        list->simulateItemClick(index);
    });
}

void ArrangerComponent::selectPage(int pageIndex)
{
    using namespace arranger_selection;
    arranger_selection::task(this, [pageIndex](ArrangerComponent& page) {
        auto* list = listView(getActiveFileTreeComponentToSelect(page.m_pSoleViewFocus.get()));
        if (list == nullptr)
            return;
        // A controller's PREV and NEXT move the strip by a whole range of page numbers.
        if (pageIndex == kormi::ui::TreeSoleView::PREV_RANGE || pageIndex == kormi::ui::TreeSoleView::NEXT_RANGE)
            list->moveRange(pageIndex == kormi::ui::TreeSoleView::NEXT_RANGE ? 1 : -1, true);
        else
            list->setPage(pageIndex, true);
    });
}

void ArrangerComponent::selectMelodyTrack(int index)
{
    arranger_selection::task(this, [index](ArrangerComponent& page) {
        // The preset is fetched inside the task, so index is checked against the tracks of the
        // melody that is running by then. The negative test must come before the cast to size_t.
        auto* p = runningPreset();
        if (p == nullptr || p->m_pMelody == nullptr || index < 0
            || index >= static_cast<int>(p->m_pMelody->m_tracks.size()))
            return;
        page.m_pUpper->melodyMixer().setSelected(p->m_pMelody->m_tracks[static_cast<size_t>(index)]);
    });
}

// A style memory comes in two forms: a whole preset stored in the style, or, marked by
// "is_memory", a reference to a file. The first is read and handed to the arranger here; the
// second is resolved to a path and passed to Memories.
void ArrangerComponent::selectStylePreset(int index)
{
    using namespace arranger_selection;
    arranger_selection::task(this, [index](ArrangerComponent&) {
        auto* a = Highlander<Arranger>::instance();
        auto* p = a != nullptr ? a->preset() : nullptr;
        // A shared pointer of its own keeps the style alive even if setPreset below replaces the
        // preset it came from.
        auto const style = p != nullptr ? p->m_pStyle : nullptr;
        if (style == nullptr || index < 0 || index >= STYLE_MEMORIES
            || index >= static_cast<int>(style->m_presets.size()))
            return;
        auto const memory = style->m_presets[static_cast<size_t>(index)];
        // An empty slot ends here, before the running preset or the lamps are touched.
        if (memory.isVoid() || memory.isUndefined())
            return;
        if (!memory.hasProperty("is_memory"))
        {
            auto preset = std::make_shared<IArranger::Preset>();
            auto read = false;
            // The lambda writes to locals by reference and read is tested right after, so run must
            // have finished the lambda by the time it returns.
            IShowProgressAsync::run("Loading Style Preset...", true,
                                    [&](IProgress* progress) { read = preset->read(memory, progress); });
            if (!read)
                return;
            auto const folder = juce::File(Settings::getString(Settings::Id::presets_directory));
            preset->m_pFile =
                std::make_unique<juce::File>(folder.getChildFile(IArranger::Preset::name(memory, {}) + ".json"));
            // Counted from 1, so index 2 is stored as 3 and 0 is left to mean "not from a style
            // memory"; the toolbar's save tooltip relies on that. Set before setPreset, so those
            // told of the new preset find the number in place.
            preset->m_stylePresetNumber = static_cast<uint32_t>(index + 1);
            a->setPreset(preset);
            lightStyleMemory(index);
            return;
        }
        auto const type = Resource::fromString(memory.getProperty("type", juce::String()).toString());
        auto const file =
            Resource::relativeToAbsolute(type, memory.getProperty("relative_path", juce::String()).toString());
        if (file.getFullPathName().isEmpty() || !file.exists())
        {
            spdlog::critical("Failed to set style memory {0}: Cannot find the corresponding file",
                             file.getFileNameWithoutExtension().toStdString());
            return;
        }
        if (auto* memories = Highlander<Memories>::instance())
            memories->set(type, file, false);
        lightStyleMemory(index);
    });
}

// One press acts as a toggle: a sounding pad is stopped, a silent pad with its syncro flag set has
// that flag taken back, and any other pad is started with the syncro the caller asked for.
void ArrangerComponent::selectPad(int index, bool syncro)
{
    arranger_selection::task(this, [index, syncro](ArrangerComponent&) {
        auto* a = Highlander<Arranger>::instance();
        auto* p = a != nullptr ? a->preset() : nullptr;
        auto* pads = p != nullptr ? p->m_pPads.get() : nullptr;
        auto* pad = pads != nullptr ? pads->pad(index) : nullptr;
        if (pad == nullptr || pad->m_type.load() == ArrangerPad::EMPTY)
            return;
        if (pad->isSounding())
        {
            // a needs no null check here, because the pad was reached through it. The syncro is
            // withdrawn just while the arranger plays, and before the stop.
            if (a->isPlaying(false))
                pads->syncro(index, false);
            pads->stop(index);
        }
        else if (pad->hasFlag(ArrangerPad::PAD_SYNCRO))
            pads->syncro(index, false);
        else
        {
            // Set before play, so that play finds the caller's choice already in place.
            pads->syncro(index, syncro);
            pads->play(index);
        }
    });
}

// A setting of 3 lines makes three single-line scrolls; 0 or a negative setting leaves the text
// where it is.
void ArrangerComponent::scrollLyrics(bool down)
{
    arranger_selection::task(this, [down](ArrangerComponent&) {
        auto* viewer = LyricsViewer::instance();
        if (viewer == nullptr)
            return;
        auto& editor = viewer->getEditor();
        // JUCE names its keys' scrolls by the text's motion: scrollUp() moves the view
        // down the text (one line forward), scrollDown() back.
        for (int i = Settings::getInt(Settings::Id::lyrics_scroll_lines); i > 0; --i)
            if (down)
                editor.scrollUp();
            else
                editor.scrollDown();
    });
}
} // namespace vantelo::ui
