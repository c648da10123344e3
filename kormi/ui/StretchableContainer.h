#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kormi::ui
{
/*  Stacks components (top to bottom, or left to right when side by side) with a
    4-pixel resizer bar between each two, and keeps the sizes the user gave them in
    settings under key: read once when made (unless "ui::reinstate_windows_pos" is
    false), written when the layout changes, by flush(), and when destroyed. The stored
    value is one element named key with the attributes size_pref0, size_pref1, ... (bars
    included), in the layout manager's convention (negative: a proportion). Pushed
    components are not owned. The settings outlive the container, or the owner calls
    detachSettings() before they go. Message thread only.
*/
class StretchableContainer
{
public:
    StretchableContainer(juce::PropertySet* settings, juce::StringRef key, bool sideBySide);
    ~StretchableContainer();

    /** Appends component (may be null) to parent's children with its sizes. */
    void push(juce::Component* parent, juce::Component* component, double minimum, double maximum, double preferred);
    /** Lays the items out in area; call from the owner's resized(). */
    void resize(juce::Rectangle<int> const& area);
    /** Writes the current sizes now if they changed since the last write. */
    void flush();
    /** Writes the sizes and forgets the settings (they are about to go). */
    void detachSettings();

    juce::StretchableLayoutManager& getLayout() noexcept { return m_layout; }
    /** The component in layout slot index (bars at odd slots), or null past the end. */
    juce::Component* getItem(int index) const noexcept
    {
        return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(index)] : nullptr;
    }
    /** Exchanges the components of two slots; the slots keep their sizes. */
    void swapItems(int a, int b);
    /** The sizes as they would be stored. */
    std::unique_ptr<juce::XmlElement> createSizes();

    /** Writes the sizes of every live container using settings and forgets the store;
        the store's owner calls it before its last save. */
    static void detachAll(juce::PropertySet* settings);

    static constexpr int BAR_SIZE = 4;

private:
    class Bar;
    void write();

    std::vector<juce::Component*> m_items;
    juce::StretchableLayoutManager m_layout;
    std::vector<std::unique_ptr<Bar>> m_bars;
    bool m_sideBySide;
    juce::PropertySet* m_pSettings;
    juce::String m_key;
    std::unique_ptr<juce::XmlElement> m_stored;
    juce::String m_lastWritten;

    JUCE_DECLARE_NON_COPYABLE(StretchableContainer)
};
} // namespace kormi::ui
