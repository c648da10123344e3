#pragma once

#include "ombrix/ui/EntityComponent.h"

#include "kormi/ui/SpinSlider.h"

#include <memory>
#include <vector>

namespace ombrix::ui
{
/*  The tuning processor's editor: a preset button and the base-key choice under the
    title, and a one-octave keyboard standing on end (B at the top, C at the bottom,
    the sharps as shorter bars at the left), each bar with a spin box for the offset
    of its pitch class. Choosing another base key with the editor's own choice moves
    the offsets along with it. Message thread.
*/
class ScaleComponent : public EntityComponent
{
public:
    class Keyboard;
    class Presets;
    class BaseKey;
    using Skin = ScaleSkin;

    explicit ScaleComponent(Hierarchy const& hierarchy);
    ~ScaleComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void onParameterChanged(Entity* entity, Entity::Parameter<int>* parameter) override;
    using EntityComponent::onParameterChanged;
    int preferedHeight() const override;

    /** "Scales" in the library's working folder (nothing without a library). */
    static juce::File userFolder();
    /** "ombrix_scales" beside the plug-in: beside its ".vst3" bundle when the binary
        lies inside one. */
    static juce::File factoryFolder();

    Processor* m_pProcessor;
    std::unique_ptr<Presets> m_pPresets;
    std::unique_ptr<BaseKey> m_pBaseKey;
    std::unique_ptr<Keyboard> m_pKeyboard;
    int m_lastBase;
    /** Set while the editor's own choice stores a base key: only then are the offsets
        moved (a loaded preset brings its base key and offsets together). */
    bool m_rotateOnBaseChange = false;

    static constexpr int HEIGHT = 600;
    static constexpr int HEADER_X = 14;
    static constexpr int HEADER_Y = 38;
    static constexpr int HEADER_HEIGHT = 22;
    static constexpr int HEADER_GAP = 7;
    static constexpr int KEYBOARD_X = 7;
    static constexpr int KEYBOARD_Y = 74;
};

class ScaleComponent::Keyboard : public juce::Component
{
public:
    class Key;

    explicit Keyboard(ScaleComponent& owner);
    ~Keyboard() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    ScaleComponent* m_pOwner;
    std::vector<std::unique_ptr<Key>> m_naturals; // C D E F G A B
    std::vector<std::unique_ptr<Key>> m_sharps; // C# D# F# G# A#
};

class ScaleComponent::Keyboard::Key : public juce::Component, public Entity::Listener
{
public:
    class SpinSlider : public kormi::ui::SpinSlider
    {
    public:
        void paint(juce::Graphics&) override {}
    };

    explicit Key(Processor* processor);
    ~Key() override;

    /** Binds the key to the processor's float parameter index. */
    void setParameter(unsigned int index);

    void mouseDown(juce::MouseEvent const& e) override;
    void setName(juce::String const& name) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void onParameterChanged(Entity*, Entity::Parameter<float>* parameter) override;
    void onParameterChanged(Entity*, Entity::Parameter<int>*) override {}
    void onBypassChanged(Entity*, bool) override {}

    /** Stores v as the offset (when it differs) and tells the processor's listeners. */
    void store(float v);

    SpinSlider m_spin;
    Processor* m_pProcessor;
    Entity::Parameter<float>* m_pParameter = nullptr;
    bool m_sharp = false;

    static constexpr int INSET = 7;
    static constexpr int SPIN_WIDTH = 90;
    static constexpr int SPIN_HEIGHT = 36;
};

/*  Opens the menu of tuning presets: equal temperament, the factory and the user
    presets (".scl" and ".oscl", by name without extension) and "Save". */
class ScaleComponent::Presets : public ParameterComponent::Button
{
public:
    Presets(EntitySkin* skin, Hierarchy const& hierarchy);
    ~Presets() override;

    using juce::Button::clicked;
    void clicked(juce::ModifierKeys const& modifiers) override;

    /** The menu, listing both folders as they are now. */
    juce::PopupMenu createMenu();
    /** Writes the tuning as user preset n (".oscl" added, n made a plain file name),
        replacing an older file of that name; nothing when it cannot be opened. */
    void save(juce::String const& n);
    /** Shows the processor's preset name without extension. */
    void refreshText();

    /** The file name without extension of name inside the user folder. */
    static juce::String presetNameNoExtension(juce::String const& name);
    /** The files of folder (itself alone) whose extension is ".scl" or ".oscl", any case. */
    static std::vector<juce::File> presetFiles(juce::File const& folder);

    Processor* m_pProcessor;
    juce::String m_rememberedName;

    static inline const juce::String custom { "## Custom ##" };
};

/*  The base-key choice: a value chosen here rotates the offsets. */
class ScaleComponent::BaseKey : public ParameterComponent::Choice
{
public:
    BaseKey(ScaleComponent& owner, Hierarchy const& parameter) : Choice(owner.m_pSkin.get(), parameter), m_owner(owner)
    {
    }

    /** Stores menu result (value + 1; 0 does nothing) as the user's choice. */
    void choose(int result) override;

    ScaleComponent& m_owner;
};
} // namespace ombrix::ui
