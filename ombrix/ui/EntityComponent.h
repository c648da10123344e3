#pragma once

#include "ombrix/Entity.h"
#include "ombrix/Hierarchy.h"
#include "ombrix/ui/EntitySkin.h"
#include "ombrix/ui/ParameterComponent.h"
#include "ombrix/ui/skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>

namespace ombrix::ui
{
namespace dev
{
class GraphPlot;
} // namespace dev

/*  The frame of every processor and modulator editor: a rounded two-tone panel with
    the entity's title (a modulator's with an arrow to the parameter it acts on), the
    entity toolbar at the top right, one parameter widget per shown float parameter in
    one of the layouts, a column of choice buttons at the right and, for modulators and
    the portamento, a curve plot.

    While an editor lives it is its entity's editor (editorOf): other views find an
    entity's editor through it, and a modulator's editor takes the skin of its
    parent's editor as the parent of its own. Message thread.
*/
class EntityComponent : public juce::Component, public Entity::Listener, public skin::Listener
{
public:
    class Toolbar;

    /** Takes ownership of skin. */
    EntityComponent(Hierarchy const& hierarchy, EntitySkin* skin, ParameterComponent::Layout layout);
    ~EntityComponent() override;

    void onParameterChanged(Entity*, Entity::Parameter<int>*) override {}
    void onParameterChanged(Entity*, Entity::Parameter<float>*) override;
    void onBypassChanged(Entity*, bool) override;
    void onSkinChanged() override;
    virtual int preferedHeight() const;
    virtual juce::Rectangle<int> getGraphRect() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Places the choice buttons in a column at the right. */
    void updateChoicesLayout();
    /** Places the toolbar at the top right, as every kind's layout does. */
    void placeToolbar();

    /** The editor of the kind that shows the entity of hierarchy (the modulator's kind
        when it names one, else the processor's), or null for a kind without one. */
    static std::unique_ptr<EntityComponent> create(Hierarchy const& hierarchy);

    /** The live editor showing e (the latest built while several do), or null. */
    static EntityComponent* editorOf(Entity const* e);

    /** The colour of an inactive curve when the layer, or for a modulator the modulator
        or anything it is attached to up to its processor, is bypassed. */
    bool curveBypassed() const;

    /** What a modulator's title names after its arrow: the parameter it acts on, as
        the editor of the entity above shows it, and " (P)" while it takes part in
        parallel processing. Empty for a processor. */
    juce::String titleTarget() const;

    Hierarchy m_hierarchy;
    std::unique_ptr<EntitySkin> m_pSkin;
    ParameterComponent::Layout m_layout;
    juce::OwnedArray<ParameterComponent, juce::DummyCriticalSection> m_parameters;
    juce::OwnedArray<ParameterComponent::Choice, juce::DummyCriticalSection> m_choices;
    std::unique_ptr<Toolbar> m_pToolbar;
    std::unique_ptr<dev::GraphPlot> m_pGraph;

    /** Design sizes of the frame, before the zoom. */
    static constexpr int MARGIN = 7;
    static constexpr int TOP = 31;
    static constexpr int TITLE_HEIGHT = 24;
    static constexpr int TOOLBAR_Y = 8;
    static constexpr int TOOLBAR_RIGHT = 10;
    static constexpr int TOOLBAR_HEIGHT = 12;
    static constexpr int KNOB_SIZE = 35;
    static constexpr int KNOB_CAPTION = 16;
    static constexpr int SLIDER_WIDTH = 170;
    static constexpr int SLIDER_HEIGHT = 26;
    static constexpr int SLIDER_GAP = 7;
    static constexpr int CHOICE_WIDTH = 72;
    static constexpr int CHOICE_HEIGHT = 22;
    static constexpr int CHOICE_GAP = 10;
    static constexpr int CHOICE_TOP = 4;
    static constexpr int GRAPH_LEFT = 177;
    static constexpr int GRAPH_TOP = 24;
    static constexpr int GRAPH_GAP = 3;
    static constexpr float CORNER = 5.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EntityComponent)
};

/*  The two buttons at the top right of an entity editor, a layer row or an effects
    header: a bypass switch (a power icon) and an arrow that opens the entity menu
    (copy, paste, remove, set default, moves within an insert chain, parallel
    processing). Every change goes through the model; the views follow its
    notifications. Moves and pairings hold the instrument's edit lock. Message thread.
*/
class EntityComponent::Toolbar : public juce::Component, public juce::Button::Listener
{
public:
    class Button;

    explicit Toolbar(Hierarchy const& hierarchy);
    ~Toolbar() override;

    void buttonClicked(juce::Button* button) override;
    void resized() override;

    /** The bypass state of the position: the entity's (unless it is the layer), else
        the chain's, else the layer's. */
    bool isBypassed() const;

    /** The entity menu for an editor window with selectedNotes notes selected. */
    juce::PopupMenu createMenu(int selectedNotes) const;
    /** What a menu result does (0: dismissed); note is the editor's current note. */
    void handleMenuResult(int result, int note);

    /** Moves the position's processor before (ids 100..499) or after (500..999) the
        processor at id's index. */
    void moveProcessor(int id);
    /** Pairs or separates the position's modulator and each sibling of the parallel
        processing submenu. */
    void toggleParallel();
    /** The siblings offered for parallel processing. */
    std::vector<Modulator*> parallelSiblings() const;

    Hierarchy m_hierarchy;
    juce::ArrowButton m_menuButton;
    std::unique_ptr<Button> m_pBypassButton;
    std::function<void()> onArrowClicked;
    std::function<void()> onBypassClicked;
    std::function<void(juce::Rectangle<int>, juce::Button*, juce::Button*)> layoutButtons;

    /** Live toolbars; the first builds the shared icons, the last deletes them. */
    static inline int m_instances = 0;
    static inline std::unique_ptr<std::pair<std::unique_ptr<juce::Drawable>, std::unique_ptr<juce::Drawable>>>
        m_pDrawables;

    static constexpr int ICON = 71;
    static constexpr int BYPASS_RIGHT = 5;
    static constexpr int MENU_ITEM_HEIGHT = 22;

    enum MenuId
    {
        REMOVE = 1,
        COPY = 2,
        PASTE = 3,
        SET_DEFAULT = 4,
        MOVE_BEFORE = 100,
        MOVE_AFTER = 500,
        PARALLEL = 1000
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Toolbar)
};

/*  The bypass switch: the bypassed or the plain icon by the state query, inset by a
    pixel while pressed. */
class EntityComponent::Toolbar::Button : public juce::Button
{
public:
    Button(juce::Drawable* plain, juce::Drawable* bypassed, std::function<bool()> isBypassed);
    ~Button() override;

    void paintButton(juce::Graphics& g, bool isHighlighted, bool isDown) override;

    juce::Drawable* m_pPlain;
    juce::Drawable* m_pBypassed;
    std::function<bool()> isBypassed;
};
} // namespace ombrix::ui
