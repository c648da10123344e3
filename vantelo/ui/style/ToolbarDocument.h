#pragma once

#include "kormi/MessageThreadRelay.h"
#include "kormi/ui/Toolbar.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/style/UndoManager.h"

#include <juce_events/juce_events.h>

namespace vantelo::ui
{
/*  The Save, Undo and Redo buttons of an editor page's toolbar, acting on the edited
    document of the single history H (H::instance(), an UndoManager<D> with a save
    operation m_save). The buttons are found again by their component names, so every
    item of the toolbar named "Save", "Undo" or "Redo" follows the rules, whichever
    group added it:
    - "Save": enabled while the history has a document;
    - "Undo": enabled when there is a step back and the arranger is stopped;
    - "Redo": enabled when there is a step forward and the arranger is stopped.

    The toolbar owns the group. Buttons are touched on the message thread only: the
    history's callbacks and the arranger's play and stop refresh them at once there; a
    play or stop reported on another thread (the clock thread, possibly the audio
    thread, stops) only marks the refresh for the relay's next tick.
*/
template <class H, class D>
class ToolbarDocument : public kormi::ui::Toolbar::Group, public UndoManager<D>::Listener, public Arranger::Listener
{
public:
    static constexpr char const* SAVE = "Save";
    static constexpr char const* UNDO = "Undo";
    static constexpr char const* REDO = "Redo";
    // Icons of the shared icon set.
    static constexpr int ICON_SAVE = 23;
    static constexpr int ICON_UNDO = 24;
    static constexpr int ICON_REDO = 25;
    static constexpr int ICON_INSET = 9;

    ToolbarDocument()
    {
        m_relay.setAction(0, [this] { updateToolbarComponents(); });
    }

    ~ToolbarDocument() override
    {
        // Waits for a report in flight on another thread, which marks the relay.
        if (auto* arranger = Highlander<Arranger>::instance())
            arranger->removeListener(this);
        if (auto* history = H::instance())
            history->removeListener(this);
    }

    void addToToolbar(kormi::ui::Toolbar& toolbar) override
    {
        if (auto* history = H::instance())
            history->addListener(this);
        if (auto* arranger = Highlander<Arranger>::instance())
            arranger->addListener(this);
        for (auto const* name : { SAVE, UNDO, REDO })
            toolbar.addSVGButton(this, name, name,
                                 name == SAVE   ? ICON_SAVE
                                 : name == UNDO ? ICON_UNDO
                                                : ICON_REDO,
                                 ICON_INSET);
    }

    void buttonClicked(juce::Button* button) override
    {
        auto* history = H::instance();
        if (history == nullptr || button == nullptr)
            return;
        auto const name = button->getName();
        if (name == SAVE)
        {
            if (auto* document = history->getObject(); document != nullptr && history->m_save)
                history->m_save(*document);
            updateToolbarComponents();
        }
        else if (name == UNDO)
            history->undo();
        else if (name == REDO)
            history->redo();
    }

    void updateToolbarComponents() override
    {
        if (this->m_pToolbar == nullptr)
            return;
        auto* history = H::instance();
        auto* arranger = Highlander<Arranger>::instance();
        bool const stopped = arranger == nullptr || !arranger->isPlaying();
        bool const hasDocument = history != nullptr && history->getObject() != nullptr;
        bool const canUndo = history != nullptr && history->canUndo() && stopped;
        bool const canRedo = history != nullptr && history->canRedo() && stopped;
        for (auto* item : this->m_pToolbar->getChildren())
        {
            if (item == nullptr)
                continue;
            auto const name = item->getName();
            if (name == SAVE)
                item->setEnabled(hasDocument);
            else if (name == UNDO)
                item->setEnabled(canUndo);
            else if (name == REDO)
                item->setEnabled(canRedo);
        }
    }

    // The history (message thread) and the arranger (any thread).
    void onResetObject(D*) override { refresh(); }
    void onSnapshot(D*) override { refresh(); }
    void onPerform(D*) override { refresh(); }
    void onPlay() override { refresh(); }
    void onStop() override { refresh(); }

private:
    void refresh() { m_relay.report(0); }

    kormi::MessageThreadRelay m_relay;
};
} // namespace vantelo::ui
