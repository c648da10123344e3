#pragma once

#include "kormi/ui/ModalWindow.h"
#include "vantelo/ui/selectors/TimeAndFormatSelectors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantelo
{
class AudioRenderer;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Render Song": where and how a song is rendered to an audio file. Edits the output
    file, audio format and sample rate of a renderer it shares with its opener; renders
    nothing itself. Starts on the renderer's file, on the format whose extensions hold
    that file's extension, and on the audio engine's rate (48000 Hz while the engine
    reports none). OK refuses an empty or relative path and asks before an existing
    file is replaced; Cancel leaves the renderer as it was. Message thread only.
*/
class RenderInstructionsComponent : public kormi::ui::ModalWindow
{
public:
    static constexpr int WIDTH = 480;
    static constexpr int HEIGHT = 180;
    static constexpr int MARGIN = 7;
    static constexpr int ROW = 26;
    static constexpr int LABEL_COLUMN = 120;
    static constexpr double DEFAULT_RATE = 48000.0;

    RenderInstructionsComponent(juce::String const& title, std::shared_ptr<AudioRenderer> renderer);
    ~RenderInstructionsComponent() override;

    void resized() override;
    /** "..." opens the file chooser; the other buttons are the dialog's. */
    void buttonClicked(juce::Button* button) override;
    bool onOK() override;

    /** The format chooser's choice: selects it and gives the path that format's first extension. */
    void onFormatChanged(int id);
    /** The folder the chooser opens in: the path's text up to its last slash. */
    juce::String browseFolder() const;
    /** The chooser's pattern: the chosen format's first extension as "*.ext" (empty when it has none). */
    juce::String browsePattern() const;

    juce::Label m_fileLabel;
    juce::TextEditor m_file;
    juce::TextButton m_browse { "..." };
    juce::Label m_formatLabel;
    SelectAudioFormatComponent m_format;
    juce::Label m_rateLabel;
    SelectSampleRateComponent m_rate;
    std::shared_ptr<AudioRenderer> m_spRenderer;

private:
    std::unique_ptr<juce::FileChooser> m_pChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RenderInstructionsComponent)
};
} // namespace vantelo::ui
