#pragma once

#include "kormi/dsp/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace kormi::dsp
{
class GenericEditor;

/*  What an effect tells the generic editor (kormi/ui/dsp/GenericEditor, which the views
    make over it). Called on the message thread. The internal parameter index is a
    position in the effect's own list of parameter pointers, not the processor's
    parameter index.
*/
class EditorDescription
{
public:
    /** The control the editor makes for a parameter (getParameterComponent). Any other
        value makes no control inside a group. */
    enum ComponentKind : int
    {
        kindKnob = 1,
        kindOnOff = 2,
        kindList = 3,
        kindLink = 4, ///< shown through the editor's link toggle, not inside a group
    };

    /*  The base of the editor's controls (knob, on/off button, list). It remembers the
        editor and the parameter that it shows.
    */
    class Control
    {
    public:
        Control(GenericEditor* editor, juce::AudioProcessorParameter* parameter)
            : m_editor(editor), m_parameter(parameter)
        {
        }
        virtual ~Control() = default;

        /** The component that is the control itself (knob panel, button or list). */
        virtual juce::Component* getUIComponent() = 0;
        /** The control's component kind (kindKnob, kindOnOff or kindList). */
        virtual int getPrmUI() const = 0;

        GenericEditor* getEditor() const { return m_editor; }
        juce::AudioProcessorParameter* getParameter() const { return m_parameter; }

    private:
        GenericEditor* m_editor;
        juce::AudioProcessorParameter* m_parameter;
    };

    virtual ~EditorDescription() = default;

    /** The effect's preset store. */
    virtual Presets& presets() = 0;
    /** The group that shows the parameter; empty for none (no control). */
    virtual juce::String getParameterGroup(juce::AudioProcessorParameter const*) const = 0;
    /** The component kind of the parameter (ComponentKind). */
    virtual int getParameterComponent(juce::AudioProcessorParameter const*) const = 0;
    /** The parameter at that internal index; null by default. */
    virtual juce::AudioProcessorParameter* getParameterByInternalEnum(unsigned) { return nullptr; }
    /** Appends the internal-index pairs the editor keeps equal while the link is on,
        and stores the link parameter; by default appends and stores nothing. */
    virtual void getLinkedParameters(std::vector<std::pair<unsigned, unsigned>>& /*pairs*/,
                                     juce::AudioParameterBool** /*link*/) const
    {
    }
    /** The editor's size in pixels. */
    virtual void getEditorSize(int& width, int& height) const = 0;
    virtual juce::AudioProcessorValueTreeState& getValueTreeState() = 0;
    /** Extra pixels between the preset row and the first row of groups. */
    virtual int getAdditionalAllGroupsPadding() { return 0; }
    /** Extra pixels inside each group below its title, also added to its height. */
    virtual int getAdditionalGroupPadding() { return 0; }
    /** Extra pixels after the knob of that parameter. */
    virtual int getAdditionalParameterRightPadding(juce::AudioProcessorParameter const*) { return 0; }
    /** Places the control itself and answers true, or answers false to let the
        group place it. */
    virtual bool setUIParameterBounds(Control*) { return false; }
};
} // namespace kormi::dsp
