#pragma once

#include "kormi/PropertySetEx.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantelo::ui
{
/*  Shows one file: a ".txt" file (any case) in an editable text editor whose edits are
    written back to the file, a ".pdf" file in a web view, and anything else (a missing
    file, a folder, an empty path, any other kind of file) as a red message "File <path>
    does not exist". Edits are written when the editor loses the focus, before another
    file replaces the shown one, and when the viewer goes: as UTF-8 without a byte-order
    mark, every line ending "\r\n". Message thread only.
*/
class FileViewer : public juce::Component, public juce::TextEditor::Listener
{
public:
    /** What the viewer shows. */
    enum class State
    {
        none, // no file yet
        text, // the editor
        web, // the web view
        missing // the red message
    };

    /** A web view that shows a document given by its full path. */
    class IWebView
    {
    public:
        virtual ~IWebView() = default;
        virtual juce::Component& component() = 0;
        virtual void open(juce::String const& fullPath) = 0;
    };

    static constexpr int JUSTIFICATION_DEFAULT = juce::Justification::topLeft; // 9
    static constexpr int MESSAGE_LINES = 100;

    FileViewer();
    /** Writes edits not yet written. */
    ~FileViewer() override;

    /*  Makes file the viewer's file. With load false nothing else changes (a renamed file:
        later edits go to the new name). With load true, edits of the previous file are
        written first, then file is shown.
    */
    void setFile(juce::File const& file, bool load);
    /** The file, or null before the first setFile. */
    juce::File const* getFile() const noexcept { return m_pFile.get(); }
    juce::TextEditor& getEditor() noexcept { return m_editor; }
    State getState() const noexcept { return m_state; }
    juce::String const& getMessage() const noexcept { return m_message; }

    /*  Applies the font settings element stored under key ("justification", "fontName",
        "fontStyle", "fontSize") to the editor; missing parts keep the default font and
        the justification top-left; a font size of 0 or less, or past MAX_FONT_SIZE, is
        ignored. Numbers are read without JUCE's overflows (the text is the settings file's).
    */
    void applySettings(kormi::PropertySetEx const& store, char const* key);
    static constexpr double MAX_FONT_SIZE = 1000.0;

    /** What applySettings applies, read from the stored element. */
    struct TextSettings
    {
        juce::Font font;
        int justification = JUSTIFICATION_DEFAULT;
    };
    static TextSettings readSettings(kormi::PropertySetEx const& store, char const* key);

    /*  Writes the editor's text to the file when it holds edits not yet written; logs
        the result. False when a write failed (the edits stay pending).
    */
    bool writeEdits();

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    std::unique_ptr<juce::File> m_pFile;
    juce::String m_message;
    bool m_changed = false;
    State m_state = State::none;
    juce::TextEditor m_editor;
    std::unique_ptr<IWebView> m_pWebView;

private:
    void showMessage(juce::String const& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FileViewer)
};
} // namespace vantelo::ui
