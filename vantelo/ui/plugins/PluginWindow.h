#pragma once

#include "vantelo/audio/EditorWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantelo
{
class AudioPlugin;

/*  The desktop window of a hosted plug-in's editor, opened by AudioPlugin::showWindow:
    titled with the plug-in's descriptive name, native title bar, close button only, not
    resizable. When the setting lib::plugins_preset_window is on and no display is
    scaled, a list of the plug-in's programs (PresetsComponent) sits at the editor's
    left, 200 pixels wide.

    The close button calls m_onClose, which deletes the window; deleting the window
    deletes its content once (the host component with the editor and the list, or the
    editor alone). On Linux the floating option (lib::plugins_window_float) does
    nothing: the window level it asks for and hide-on-deactivate do not exist here.
    Message thread only.
*/
class PluginWindow : public EditorWindow
{
public:
    /*  The program list: a band with the label "Presets" over a list box of the
        processor's programs, the current one selected. Choosing a row makes that
        program current; a change the processor reports (from any thread) repaints the
        list and moves the selection to its current program, on the message thread.
    */
    class PresetsComponent : public juce::Component, public juce::ListBoxModel, public juce::AudioProcessorListener
    {
    public:
        explicit PresetsComponent(juce::AudioProcessor& processor);
        ~PresetsComponent() override;

        void paint(juce::Graphics& g) override;
        void resized() override;
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged(int lastRowSelected) override;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override;
        void audioProcessorChanged(juce::AudioProcessor*, ChangeDetails const&) override;

        static constexpr int bandHeight = 30;
        static constexpr int labelHeight = 28;
        static constexpr juce::uint32 headerColour = 0xFF254E58;
        static constexpr juce::uint32 accentColour = 0xFFFB9039;

        juce::AudioProcessor& m_processor;
        juce::Label m_label;
        juce::ListBox m_list;
        juce::Font m_font { 14.0f };

    private:
        /** Repaints the rows and selects the current program without notification. */
        void refresh();

        bool m_refreshing = false;
        juce::WeakReference<PresetsComponent>::Master masterReference;
        friend class juce::WeakReference<PresetsComponent>;
    };

    /*  The program list at the left, the editor beside it; deletes the editor, then
        the list. */
    class HostComponent : public juce::Component
    {
    public:
        HostComponent(std::unique_ptr<PresetsComponent> presets, std::unique_ptr<juce::AudioProcessorEditor> editor);
        ~HostComponent() override;
        void resized() override;

        static constexpr int listWidth = 200;

        std::unique_ptr<PresetsComponent> m_presets;
        std::unique_ptr<juce::AudioProcessorEditor> m_editor;
    };

    /** Makes AudioPlugin::showWindow open its windows through open() (idempotent).
        The views call it at start-up. */
    static void install();

    /*  The window of the plug-in's editor, shown, with the program list when
        showsPresetList() says so; titled "Native Sampler" for the sampler. A plug-in
        without an editor (or whose editor comes back null) gets the message "UI Not
        Available" and no window. */
    static std::unique_ptr<EditorWindow> open(AudioPlugin& plugin);

    /** The window over an editor (owned from now on); with presets, beside the program list. */
    PluginWindow(juce::String const& title, juce::AudioProcessor& processor,
                 std::unique_ptr<juce::AudioProcessorEditor> editor, bool withPresets);
    ~PluginWindow() override;

    void closeButtonPressed() override;

    /*  Closes every plug-in window still open, as its close button would (its owner
        deletes it). The application's quit calls it on the message thread while the
        instruments and the windowing they rely on are all still there: a plug-in's
        editor deleted with its instrument, after the main window and the engines have
        started to go, takes the plug-in down with it. Message thread only.
    */
    static void closeAll();

    /** lib::plugins_preset_window is on and every display has a scale of 1 (no display counts as such). */
    static bool showsPresetList();

    /** The descriptive-name title of the window of the sampler plug-in. */
    static constexpr char const* samplerTitle = "Native Sampler";
    static constexpr int samplerUniqueId = (int) 0xF2A2DC24;

    juce::AudioProcessor* m_pProcessor;
    HostComponent* m_pHost = nullptr;
};
} // namespace vantelo
