#pragma once

#include "kormi/ui/MenuBox.h"
#include "vantelo/cta/CTA.h"

#include <memory>

namespace vantelo::ui
{
/*  Picks the key note of a chord-transposition rule, one of the twelve pitch classes
    or none, for an owner's Parent. Shown as not editable it is disabled and opens nothing.
*/
class SelectNoteComponent : public kormi::ui::MenuBox
{
public:
    class Parent
    {
    public:
        virtual void onSelectNote(Note const* note) = 0;
        virtual CTA::KeyNote const* getSelectedNote() = 0;
        virtual juce::String noteNullText() const = 0;
        virtual float getFontSize() const { return 14.0f; }
        virtual ~Parent() = default;
    };

    explicit SelectNoteComponent(Parent* parent);

    std::shared_ptr<juce::PopupMenu> getNotesMenu();
    void onSelectNote(int resultId);
    /** Shows the current note; editable false shows "(Not editable)" and disables the box. */
    void update(bool editable);

    Parent* m_pParent;
};
} // namespace vantelo::ui
