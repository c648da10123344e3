#pragma once

#include "vantelo/resources/Resource.h"
#include "vantelo/ui/arranger/ArrangerMemories.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantelo
{
class Style;
} // namespace vantelo

namespace vantelo::ui
{
/*  One of the four memories of the arranger's style in the controller panel's "STYLE
    MEMORIES" row. A memory holds an embedded preset (its data copied into the style) or
    a reference to a resource file (its kind and relative path). A left click recalls
    it; a right click offers "New..." on an empty memory, else "Pre-Select", "Link To"
    (the style's sections), "Edit..." (embedded only) and "Remove"; a resource dropped
    from a browser is stored in it, a preset as the setting ui::style_memories_default
    (or the performer, when it is 0) chooses. Every change of a memory rewrites the
    style file's preset chunk at once.

    The buttons keep no copy of the memories: every action reads the style when it
    runs. Menus act on the style they were opened for, and do nothing (but log) once it
    is no longer the arranger's. Message thread only.
*/
class StyleMemoryButton : public ArrangerComponent::Memories::Memory
{
public:
    static constexpr juce::uint32 EMBEDDED_COLOUR = 0xFF1B5E33;
    static constexpr float FOLDER_GRADIENT = 0.8f;
    static constexpr float FILE_GRADIENT = 0.5f;

    /** Memory n (0 to 3): caption "n + 1". */
    explicit StyleMemoryButton(int n);

    void clicked(juce::ModifierKeys const& modifiers) override;
    bool isInterestedInDragSource(SourceDetails const& details) override;
    void assign(Resource::Type type, juce::File const& file) override;

    /** Stores a reference to file of that kind. */
    void assignAsPath(Resource::Type type, juce::File const& file);
    /** Embeds a preset file's data; a file that is no JSON object leaves the memory as it was. */
    void assignAsPresetData(juce::File const& file);

    /** The right-click menu over the arranger's style (empty without one). */
    juce::PopupMenu menu();
    /** The question a dropped preset asks while ui::style_memories_default is 0. */
    juce::PopupMenu presetMenu(juce::File const& file);

    /** The flags of an embedded preset rebuilt from the keys it holds. */
    static unsigned int flagsOfKeys(juce::var const& preset);
    /** The arranger's style, or null. */
    static std::shared_ptr<Style> style();

    int number() const noexcept { return static_cast<int>(m_index); }

private:
    /** Shows menu at the mouse through the view's services, without waiting. */
    void show(juce::PopupMenu const& menu) const;
};
} // namespace vantelo::ui
