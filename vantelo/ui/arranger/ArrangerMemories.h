#pragma once

#include "kormi/Highlander.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/ui/arranger/ArrangerButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vantelo::ui
{
class FileTreeComponentBase;

/*  The 16 memories of the active bank in two rows of eight. A button shows what its
    memory links to and lights while it is the active memory; a left click recalls it, a
    right click offers "Clear", and a resource dropped from a browser is stored in it.
    The panel is the banks' setter: every recall, from anywhere, is applied here.
    Message thread, except the banks' reports, which hop there.
*/
class ArrangerComponent::Memories : public juce::Component,
                                    public Highlander<ArrangerComponent::Memories>,
                                    public Banks::Listener,
                                    public Bank::Memory::ISet
{
public:
    class Memory;

    static constexpr int COUNT = 16;
    static constexpr int FIRST_FUNCTION = 301;
    static constexpr int GAP = 7;

    Memories();
    ~Memories() override;

    void resized() override;

    // Banks::Listener
    void onBankSet(std::shared_ptr<Bank> bank) override;
    void onMemorySet(std::shared_ptr<Bank> bank, Bank::Memory const* memory) override;
    void onBankMemoryAssigned(Resource::Type type, juce::File const& file, size_t index) override;
    void onBankMemoryDeasssigned(size_t index) override;

    // Bank::Memory::ISet: applies a recalled memory.
    void set(Resource::Type type, juce::File const& file, bool commandHeld) override;

    /** Refreshes one button from the current bank. */
    void update(Memory& button);
    Memory& memory(size_t index) const { return *m_memories.at(index); }

    /** The browser that loads resources of the kind, or null. */
    static FileTreeComponentBase* browserOf(Resource::Type type);

private:
    void updateAll();
    /** A folder memory: entered in its browser's list view, which the page then shows. */
    void showFolder(Resource::Type type, juce::File const& folder);

    std::vector<std::unique_ptr<Memory>> m_memories;
    std::shared_ptr<Bank> m_spBank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Memories)
};

class ArrangerComponent::Memories::Memory : public ArrangerComponent::Button, public juce::DragAndDropTarget
{
public:
    /** A bank memory's button carries its function 301 + index; others (pads) carry their own. */
    explicit Memory(size_t index, bool bankFunction = true);

    void clicked(juce::ModifierKeys const& modifiers) override;
    void getFillColours(juce::Colour& top, juce::Colour& bottom, juce::Colour& lamp) override;
    float getGradientFactor() override { return m_gradientFactor; }

    bool isInterestedInDragSource(SourceDetails const& details) override;
    void itemDropped(SourceDetails const& details) override;

    /** Stores a link to file in this slot of the active bank. */
    virtual void assign(Resource::Type type, juce::File const& file);
    /** Empties this slot of the active bank. */
    void clear();

    /** The right-click menu ("Clear"), for tests; shown at the mouse by a right click. */
    juce::PopupMenu menu();
    /** The program menu of a dropped program file, for tests. */
    juce::PopupMenu programMenu(juce::File const& file);

    size_t const m_index;
    juce::Colour m_fillColour;
    float m_gradientFactor = 0.5f;
};
} // namespace vantelo::ui
