/*
 * Finds samples maps by any part of their file name, using an index built on a background thread.
 * The constructor starts and wakes the thread; run() fills m_index and then posts a message that
 * clears the hint text, which isReady() takes as the sign that searching may begin. From then on
 * update() queries the index on each text change and gives the tree a SearchTreeItem as root,
 * which makes its children from m_results when it opens. Those results are pointers into m_index
 * and are valid only as long as it holds the objects.
 */
#include "ombrix/ui/LibraryComponent.h"
#include "kormi/Strings.h"

#include <cstring>

#include "ombrix/ui/EditorFactory.h"

#include "kormi/ui/uidef.h"

#include <algorithm>

namespace ombrix::ui
{
namespace library_search
{
constexpr float kFontSize = 18.0f;
constexpr float kCorner = 5.0f;
constexpr int kInset = 3;
constexpr int kBoxLeft = 25;
constexpr int kBoxBottom = 4;
} // namespace library_search

// Lowered here as the query is in update(), which makes the search ignore case; m_file keeps the
// real spelling. The extension is part of the text, so the query "osamp" matches every indexed
// file.
LibraryComponent::SearchComponent::SuffixObject::SuffixObject(juce::File const& file)
    : m_file(file), m_text(file.getFileName().toLowerCase())
{
}

LibraryComponent::SearchComponent::SearchComponent(dev::LibraryTree* tree)
    : juce::Thread("Search Files"), m_tree(tree), m_editor(std::make_unique<SearchTextEditor>(this)),
      m_icon("Search", {}, ICON, kormi::ui::Constants::Color::STD_OUTLINE)
{
    for (int id : { juce::TextEditor::focusedOutlineColourId, juce::TextEditor::outlineColourId,
                    juce::TextEditor::backgroundColourId })
        m_editor->setColour(id, juce::Colours::transparentWhite);
    m_editor->setFont(juce::Font(library_search::kFontSize, juce::Font::plain));
    m_editor->setSelectAllWhenFocused(true);
    // Leaves Return and Escape to the parent components.
    m_editor->setEscapeAndReturnKeysConsumed(false);
    m_editor->onTextChange = [this] { update(); };
    addAndMakeVisible(*m_editor);
    addAndMakeVisible(m_icon);
    setWantsKeyboardFocus(true);

    // Set before the thread starts, because run() copies it into the message it posts.
    m_self = this;
    startThread(juce::Thread::Priority::low);
    // The hint doubles as the not-ready state, so it is in place before notify() lets the indexing
    // begin.
    m_editor->setTextToShowWhenEmpty(HINT, juce::Colours::grey);
    m_pendingText = m_editor->getText();
    m_editor->setText({}, false);
    // The signal stays set until a wait() takes it, so it is not lost if the thread has not
    // reached wait(-1) yet.
    notify();
}

LibraryComponent::SearchComponent::~SearchComponent()
{
    // The flag goes up before the wake-up, so run() sees it as soon as wait(-1) returns. The
    // thread has to end before m_index, which it fills, is destroyed.
    signalThreadShouldExit();
    notify();
    stopThread(STOP_TIMEOUT_MS);
    if (m_tree != nullptr && dynamic_cast<SearchTreeItem*>(m_tree->root()) != nullptr)
        m_tree->setRootItem(nullptr); // the results point into the index that goes now
}

bool LibraryComponent::SearchComponent::isReady() const
{
    return m_editor->getTextToShowWhenEmpty().isEmpty();
}

void LibraryComponent::SearchComponent::run()
{
    for (;;)
    {
        wait(-1);
        if (threadShouldExit())
            return;
        m_index.clear();
        auto const folder = dev::LibraryTree::folderOf(Class::SamplesMapsRoot);
        auto const files = folder.findChildFiles(juce::File::findFiles, false, "*.osamp");
        for (auto const& file : files)
        {
            // Closing the panel must not wait for a large folder to be indexed.
            if (threadShouldExit())
                return;
            m_index.addObject(std::make_unique<SuffixObject>(file));
        }
        m_index.build();
        // Components may only be touched on the message thread, and the panel may be gone when the
        // message arrives.
        juce::MessageManager::callAsync([self = m_self] {
            if (self == nullptr)
                return;
            // Has to come before setText(): that call triggers update(), which would throw the
            // text away while the hint is still there. A pending "kick" is thus searched for at
            // once.
            self->m_editor->setTextToShowWhenEmpty({}, juce::Colours::grey);
            self->m_editor->setText(self->m_pendingText, true);
            self->m_pendingText.clear();
            self->repaint();
        });
    }
}

void LibraryComponent::SearchComponent::update()
{
    if (!isReady())
    {
        if (m_editor->getText().isNotEmpty())
            m_editor->clear();
        return;
    }
    auto const query = m_editor->getText().toLowerCase();
    // The old root may still be on show; the items it has made hold their own file and do not need
    // these pointers.
    m_results.clear();
    // Too short a query brings the ordinary folder view back.
    if (query.length() < MIN_QUERY)
    {
        m_tree->rebuild();
        return;
    }
    if (m_index.getNumObjects() > 0)
        m_index.findMatches(query.toStdString(), m_results);
    // A name that holds the query twice is listed once.
    std::sort(m_results.begin(), m_results.end());
    // unique() drops only neighbours, so the sort by address comes first: a, b, a becomes a, a, b
    // and then a, b. The next sort puts the names in the order shown.
    m_results.erase(std::unique(m_results.begin(), m_results.end()), m_results.end());
    std::sort(m_results.begin(), m_results.end(),
              [](kormi::SuffixArray::IObject const* a, kormi::SuffixArray::IObject const* b) {
                  return kormi::textFromBytes(a->str(), std::strlen(a->str()))
                         < kormi::textFromBytes(b->str(), std::strlen(b->str()));
              });
    m_tree->rebuild(new SearchTreeItem(m_tree, dev::LibraryTree::folderOf(Class::SamplesMapsRoot), this));
}

void LibraryComponent::SearchComponent::paint(juce::Graphics& g)
{
    using namespace library_search;
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), kCorner);
    g.setColour(editorSkin().generic_text_editor_background);
    g.fillRoundedRectangle(1.0f, 1.0f, (float) std::max(0, getWidth() - 2), (float) std::max(0, getHeight() - 2),
                           kCorner);
}

void LibraryComponent::SearchComponent::resized()
{
    using namespace library_search;
    auto const inner = getLocalBounds().reduced(kInset);
    // The insets are capped at the space left, so a very small box does not yield negative sizes.
    int const dx = std::min(kInset, inner.getWidth()), dy = std::min(kInset, inner.getHeight());
    m_icon.setBounds(inner.getX() + dx, inner.getY() + dy, ICON_SIZE, ICON_SIZE);
    m_editor->setBounds(inner.withTrimmedLeft(std::min(kBoxLeft, inner.getWidth()))
                            .withTrimmedBottom(std::min(kBoxBottom, inner.getHeight())));
}

//==============================================================================
LibraryComponent::SearchTreeItem::SearchTreeItem(dev::LibraryTree* owner, juce::File const& folder,
                                                 SearchComponent* search)
    : dev::LibraryTree::Item(owner, Class::SamplesMapsRoot, folder), m_search(search)
{
}

void LibraryComponent::SearchTreeItem::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        clearSubItems();
        return;
    }
    if (getNumSubItems() > 0 || m_search == nullptr)
        return;
    // Made as SamplesMapEntry, so a hit gets the same icon, menu and clicks as in the normal view.
    for (auto const* result : m_search->m_results)
        if (auto const* object = dynamic_cast<SearchComponent::SuffixObject const*>(result))
            addSubItem(new dev::LibraryTree::Item(m_owner, Class::SamplesMapEntry, object->m_file));
}
} // namespace ombrix::ui
