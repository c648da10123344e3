#pragma once

#include "EditorKit.h"

#include "ombrix/Chain.h"
#include "ombrix/Instrument.h"
#include "ombrix/Modulator.h"
#include "ombrix/Synth.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/ui/EntityComponent.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace ombrix_testing
{
/*  The plug-in with its editor window and an instrument of one plain layer whose voice
    chain holds an amplifier, for tests of the entity editors: positions of entities,
    editors shown inside the editor window, menus read item by item, and the level of a
    rendered note. */
class EntityEditorFixture : public EditorFixture
{
protected:
    EntityEditorFixture()
    {
        // A test that made a palette of its own (and destroyed it) leaves no live one:
        // the editors read the process's palette.
        ombrix::ui::skin::m_pInstance.store(&ombrix::ui::editorSkin());
        instrument = playInstrument(1);
        layer = instrument->layers.front().get();
        chain = layer->chains.front().get();
        amp = new ombrix::Processor::AMP();
        instrument->addProcessor(chain, amp);
        openEditor();
        editor->setBounds(0, 0, 1000, 700);
    }

    /** The position of entity (a processor, or a modulator under processor) in chain c. */
    ombrix::Hierarchy at(ombrix::Processor* p, ombrix::Modulator* m = nullptr, ombrix::Chain* c = nullptr,
                         ombrix::Synth* l = nullptr) const
    {
        ombrix::Hierarchy h;
        h.instrument = instrument;
        h.chain = c != nullptr ? c : chain;
        h.layer = l != nullptr ? l : (h.chain == instrument->insertChain.get() ? nullptr : layer);
        h.processor = p;
        h.modulator = m;
        h.entity = m != nullptr ? static_cast<ombrix::Entity*>(m) : static_cast<ombrix::Entity*>(p);
        h.slot = 0;
        return h;
    }

    /** The factory's editor for h, inside the editor window at bounds. */
    std::unique_ptr<ombrix::ui::EntityComponent> show(ombrix::Hierarchy const& h,
                                                      juce::Rectangle<int> bounds = { 10, 40, 300, 120 })
    {
        auto e = ombrix::ui::EntityComponent::create(h);
        if (e != nullptr)
        {
            editor->addAndMakeVisible(*e);
            e->setBounds(bounds);
        }
        return e;
    }

    /** A new modulator of kind M on float parameter of owner (the amplifier by default),
        attached through the instrument. */
    template <typename M>
    M* attach(unsigned parameter = 0, ombrix::Entity* owner = nullptr)
    {
        auto* o = owner != nullptr ? owner : static_cast<ombrix::Entity*>(amp);
        auto* m = new M(o, o->floatParameter(parameter));
        instrument->addModulator(chain, o, m);
        return m;
    }

    void selectNotes(std::initializer_list<int> notes)
    {
        editor->m_samplingView.m_selectedNotes.reset();
        for (int n : notes)
            editor->m_samplingView.m_selectedNotes.set((size_t) n);
    }

    struct Item
    {
        juce::String text;
        int id;
        bool enabled, ticked;
        std::function<void()> action;
        juce::PopupMenu const* subMenu;
    };

    /** The items of a menu, separators left out. */
    static std::vector<Item> itemsOf(juce::PopupMenu const& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            auto const& item = it.getItem();
            if (!item.isSeparator)
                items.push_back(
                    { item.text, item.itemID, item.isEnabled, item.isTicked, item.action, item.subMenu.get() });
        }
        return items;
    }

    /** The item with text, or null. */
    static juce::PopupMenu::Item const* find(juce::PopupMenu const& menu, juce::String const& text)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (!it.getItem().isSeparator && it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    /** The controller item k of a menu of four controller submenus. */
    static juce::PopupMenu::Item const* controllerItem(juce::PopupMenu const& menu, int k)
    {
        int const i = k / 32;
        auto const* sub = find(menu, juce::String(32 * i) + "-" + juce::String(32 * i + 31));
        return sub != nullptr && sub->subMenu != nullptr ? find(*sub->subMenu, juce::String(k)) : nullptr;
    }

    std::shared_ptr<ombrix::Instrument> instrument;
    ombrix::Synth* layer = nullptr;
    ombrix::Chain* chain = nullptr;
    ombrix::Processor::AMP* amp = nullptr;
};

/** Counts what an entity tells its listeners. */
struct CountingListener : ombrix::Entity::Listener
{
    int ints = 0, floats = 0, bypasses = 0;
    void onParameterChanged(ombrix::Entity*, ombrix::Entity::Parameter<int>*) override { ++ints; }
    void onParameterChanged(ombrix::Entity*, ombrix::Entity::Parameter<float>*) override { ++floats; }
    void onBypassChanged(ombrix::Entity*, bool) override { ++bypasses; }
};
} // namespace ombrix_testing
