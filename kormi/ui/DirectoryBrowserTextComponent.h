#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kormi::ui
{
/*  A read-only path field with a "..." button that opens a folder chooser on the
    shown folder (JUCE's default place when the text is no absolute path). A chosen
    folder replaces the text, with a change notification; cancelling leaves it.
    The chooser is asynchronous. Owners read and write the path through m_textEditor.
    Message thread only.
*/
class DirectoryBrowserTextComponent : public juce::Component, public juce::Button::Listener
{
public:
    /** Called with the chosen folder, or with File() when the chooser was cancelled. */
    using ChosenCallback = std::function<void(juce::File const&)>;
    /** Opens a chooser on initial that lists what filter accepts. */
    using ChooserOpener =
        std::function<void(juce::File const& initial, juce::FileFilter const& filter, ChosenCallback)>;

    DirectoryBrowserTextComponent();
    ~DirectoryBrowserTextComponent() override;

    void resized() override;
    void buttonClicked(juce::Button* b) override;

    juce::TextEditor m_textEditor;
    juce::TextButton m_browse { "..." };
    /** Background of the chooser dialog. */
    juce::Colour m_dialogColour;
    /** How the chooser opens; empty opens the toolkit's folder dialog. Tests replace it. */
    ChooserOpener m_openChooser;

    /** The folder dialog: "Select Directory", filter, dialogColour, 600 x 500, modal
        but asynchronous. filter must outlive the dialog. */
    static void openFolderDialog(juce::File const& initial, juce::FileFilter const& filter, juce::Colour dialogColour,
                                 ChosenCallback onChosen);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DirectoryBrowserTextComponent)
};
} // namespace kormi::ui
