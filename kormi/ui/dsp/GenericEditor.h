#pragma once

#include "kormi/dsp/ButtonAttachment.h"
#include "kormi/dsp/EditorDescription.h"
#include "kormi/dsp/Presets.h"
#include "kormi/ui/Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kormi::dsp
{
/*  The generic effect editor: the effect's presets in a list at the top right (apply,
    "Delete", "Save As..."), groups of knobs, on/off buttons and lists built from the
    effect's parameters and laid out in rows, and, for effects with left and right
    pairs, a toggle that keeps each pair equal. What it shows comes from the effect
    through its EditorDescription (Impl); every control is attached to the effect's
    parameter tree. Closing the editor writes the user presets when they were changed.

    Message thread, except parameterValueChanged, which runs on the thread that changed
    the parameter (the attachments and the preset list change them on the message
    thread). The processor outlives the editor.
*/
class GenericEditor : public juce::AudioProcessorEditor,
                      public juce::AudioProcessorParameter::Listener,
                      public juce::ComboBox::Listener
{
public:
    // What the editor shows comes from the effect (EditorDescription, with the effect).
    using Impl = EditorDescription;
    using ParameterBase = EditorDescription::Control;
    using ComponentKind = EditorDescription::ComponentKind;
    static constexpr ComponentKind kindKnob = EditorDescription::kindKnob;
    static constexpr ComponentKind kindOnOff = EditorDescription::kindOnOff;
    static constexpr ComponentKind kindList = EditorDescription::kindList;
    static constexpr ComponentKind kindLink = EditorDescription::kindLink;

    /*  A group's panel: a rounded panel with the group's name at its top left. */
    class GroupBase : public juce::Component
    {
    public:
        GroupBase(GenericEditor* editor, juce::String name);
        void paint(juce::Graphics& g) override;

        GenericEditor* const m_editor;
        juce::String const m_name;
    };

    /*  A group of controls, placed in rows of up to seven knobs; an on/off button sits
        at the right of the title line and a list below the title. */
    class Group : public GroupBase
    {
    public:
        using GroupBase::GroupBase;
        void resized() override;
        /** The number of its knobs (controls of kindKnob). */
        int knobCount() const;

        std::vector<std::unique_ptr<ParameterBase>> m_parameters;
    };

    /*  A knob with the parameter's name above it and its value text below. */
    class ParameterKnob : public ParameterBase, public juce::Component
    {
    public:
        ParameterKnob(GenericEditor* editor, juce::AudioProcessorParameter* parameter);
        juce::Component* getUIComponent() override { return this; }
        int getPrmUI() const override { return kindKnob; }
        void paint(juce::Graphics& g) override;
        void resized() override;

        kormi::ui::Knob m_knob;
    };

    /*  An on/off button, green "ON" or red "OFF"; it does not toggle itself: its
        attachment flips the parameter, which sets it. */
    class ParameterOnOff : public ParameterBase, public juce::Button
    {
    public:
        ParameterOnOff(GenericEditor* editor, juce::AudioProcessorParameter* parameter);
        juce::Component* getUIComponent() override { return this; }
        int getPrmUI() const override { return kindOnOff; }
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    };

    /*  A list of the parameter's value texts, item ids 1, 2, 3 ... in their order. */
    class ParameterCombo : public ParameterBase, public juce::ComboBox
    {
    public:
        ParameterCombo(GenericEditor* editor, juce::AudioProcessorParameter* parameter);
        juce::Component* getUIComponent() override { return this; }
        int getPrmUI() const override { return kindList; }
    };

    /*  The dialogs of the preset actions; the defaults show the toolkit's InputWindow
        and MsgBox. A test replaces them to answer in their place.
        - askName: shows the name dialog without waiting; done(1) after writing the
          edited name into the string (which the caller keeps alive), done(0) on cancel;
        - tell: a message with an OK button, without waiting;
        - ask: a Yes/No question without waiting; done gets 1 for Yes. */
    struct Dialogs
    {
        std::function<void(juce::String const& title, juce::String const& message, juce::String& name,
                           std::function<void(int)> done)>
            askName;
        std::function<void(juce::String const& title, juce::String const& message, int flags)> tell;
        std::function<void(juce::String const& title, juce::String const& message, int flags,
                           std::function<void(int)> done)>
            ask;

        static Dialogs toolkit();
    };

    /** Item ids of the preset list's actions. */
    static constexpr int saveAsId = -1;
    static constexpr int deleteId = -2;

    /** Builds the editor; the effects' editor factory (installEffectEditors) passes the
        effect twice. */
    GenericEditor(juce::AudioProcessor& owner, Impl* impl);
    ~GenericEditor() override;

    /** Called after the editor applied a preset from its list. */
    virtual void onPresetSelected() {}
    void parameterValueChanged(int index, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    void comboBoxChanged(juce::ComboBox* box) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the preset list and selects the preset stored under selectName. */
    void populatePresetsCombo(juce::String const& selectName);

    /** The control of a parameter, or null. */
    ParameterBase* findControl(juce::AudioProcessorParameter const* parameter) const;

    // Layout of the generic editor, in pixels.
    static constexpr int margin = 7;
    static constexpr int presetListWidth = 200;
    static constexpr int presetListHeight = 26;
    static constexpr int knobPitch = 87;
    static constexpr int knobRowPitch = 127;
    static constexpr int knobsPerRow = 7;

    Impl* const m_impl;
    int m_rememberedId = 0; ///< the preset list's item last applied or saved (position + 1); 0 for none
    juce::Label m_presetLabel;
    juce::ComboBox m_presetList;
    juce::ToggleButton m_linkToggle;
    std::vector<std::unique_ptr<Group>> m_groups;
    std::vector<std::pair<unsigned, unsigned>> m_linkedPairs;
    juce::AudioParameterBool* m_pLinkParameter = nullptr;
    Presets::Author const m_author = Presets::user;
    bool m_selectingPreset = false; ///< set while the editor applies a preset from its list
    Dialogs m_dialogs = Dialogs::toolkit();

protected:
    /** The width and height of a group by its controls (the generic layout's rule). */
    juce::Point<int> groupSize(Group const& group) const;

    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> m_sliderAttachments;
    juce::OwnedArray<ButtonAttachment> m_buttonAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> m_comboAttachments;

private:
    /** Selects the remembered item again without applying it, so edits stay. */
    void restoreSelection();
    void saveAs();
    void deleteSelected();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GenericEditor)
};
} // namespace kormi::dsp
