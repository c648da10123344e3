/*
 * Switches one area between a text editor, a web view and a message, with m_state telling which is
 * in use. setFile chooses by existence and extension, and typing only marks the text as changed.
 * writeEdits does the saving, at the moments when the text could otherwise be lost, and acts only
 * in the text state.
 */
#include "vantelo/ui/viewers/FileViewer.h"
#include "vantelo/ui/main/ViewServices.h"
#include "kormi/Strings.h"

#include "kormi/XmlHelpers.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace file_viewer
{
juce::String missingText(juce::File const& file)
{
    return "File " + file.getFullPathName() + " does not exist";
}

/** The editor's text with every line ending as "\n", for writeText to turn into "\r\n". */
juce::String withPlainLineEnds(juce::String const& text)
{
    // Pairs go first: "a\r\nb\rc" becomes "a\nb\nc". Replacing single "\r" first would turn each
    // pair into two line ends.
    return text.replace("\r\n", "\n").replace("\r", "\n");
}
} // namespace file_viewer
} // namespace

// The editor is added hidden, and setFile shows it once there is text to edit.
FileViewer::FileViewer() : m_editor(juce::String(), 0)
{
    m_editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    m_editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    m_editor.setMultiLine(true, true);
    m_editor.setReturnKeyStartsNewLine(true);
    m_editor.setReadOnly(false);
    m_editor.addListener(this);
    addChildComponent(m_editor);
}

// The pending text is saved while the editor still exists to be read.
FileViewer::~FileViewer()
{
    writeEdits();
    m_editor.removeListener(this);
}

void FileViewer::setFile(juce::File const& file, bool load)
{
    if (!load)
    {
        m_pFile = std::make_unique<juce::File>(file);
        return;
    }
    // What was typed into the file shown so far goes to that file, not to the next one.
    writeEdits();
    // Replaced only after writeEdits, which takes its target from m_pFile.
    m_pFile = std::make_unique<juce::File>(file);
    m_changed = false;
    if (file.getFullPathName().isEmpty())
        m_editor.clear();

    if (file.existsAsFile() && file.hasFileExtension(".txt"))
    {
        m_editor.setText(kormi::loadText(file), false);
        m_changed = false; // loading is not an edit
        m_editor.setVisible(true);
        if (m_pWebView != nullptr)
            m_pWebView->component().setVisible(false);
        m_message.clear();
        m_state = State::text;
    }
    else if (file.existsAsFile() && file.hasFileExtension(".pdf"))
    {
        // Made the first time a ".pdf" file is shown, by the services (the application's has one).
        if (m_pWebView == nullptr)
            if ((m_pWebView = ViewServices::of(this).makeWebView()) != nullptr)
            {
                addChildComponent(m_pWebView->component());
                m_pWebView->component().setBounds(getLocalBounds());
            }
        if (m_pWebView == nullptr)
        {
            // showMessage hides the views, sets the state and repaints, so nothing is left to do
            // after it.
            showMessage("File " + file.getFullPathName() + " cannot be shown");
            return;
        }
        m_editor.setVisible(false);
        m_pWebView->open(file.getFullPathName());
        m_pWebView->component().setVisible(true);
        m_message.clear();
        m_state = State::web;
    }
    else
        showMessage(file_viewer::missingText(file));
    repaint();
}

// Leaving the text state also stops writeEdits, so text remaining in the hidden editor can't be
// written to the file named in the message.
void FileViewer::showMessage(juce::String const& message)
{
    m_editor.setVisible(false);
    if (m_pWebView != nullptr)
        m_pWebView->component().setVisible(false);
    m_message = message;
    m_state = State::missing;
    repaint();
}

// True also covers having nothing to write: no file, no edits, or a file not shown as text. After
// a failure m_changed stays set, so the next loss of focus tries again.
bool FileViewer::writeEdits()
{
    if (m_state != State::text || !m_changed || m_pFile == nullptr)
        return true;
    auto const path = m_pFile->getFullPathName().toStdString();
    // Written beside the file and moved into place; UTF-8 without a byte-order mark.
    if (m_pFile->replaceWithText(file_viewer::withPlainLineEnds(m_editor.getText()), false, false, "\r\n"))
    {
        m_changed = false;
        spdlog::warn("Lyrics file {0} has been written successfully", path);
        return true;
    }
    spdlog::critical("Failed to write Lyrics file {0}", path);
    return false;
}

// Starts from the defaults and overwrites only what the element supplies, so text that doesn't
// parse gives plain defaults.
FileViewer::TextSettings FileViewer::readSettings(kormi::PropertySetEx const& store, char const* key)
{
    TextSettings settings;
    // Settings text is read through the project's bounded XML reader.
    if (auto const xml = kormi::parseXml(store.getValue(key)))
    {
        settings.justification = kormi::intAttribute(*xml, "justification", settings.justification);
        if (auto const name = xml->getStringAttribute("fontName"); name.isNotEmpty())
            settings.font.setTypefaceName(name);
        if (auto const style = xml->getStringAttribute("fontStyle"); style.isNotEmpty())
            settings.font.setTypefaceStyle(style);
        // A height no font has (infinite, NaN, past MAX_FONT_SIZE) keeps the default.
        if (auto const size = kormi::doubleAttribute(*xml, "fontSize", 0.0); size > 0.0 && size <= MAX_FONT_SIZE)
            settings.font.setHeight(static_cast<float>(size));
    }
    return settings;
}

void FileViewer::applySettings(kormi::PropertySetEx const& store, char const* key)
{
    auto const settings = readSettings(store, key);
    // The second argument makes the font apply to text typed later as well, not just to the
    // present text.
    m_editor.applyFontToAllText(settings.font, true);
    if (m_editor.getJustificationType().getFlags() != settings.justification)
        m_editor.setJustification(juce::Justification(settings.justification));
}

void FileViewer::textEditorTextChanged(juce::TextEditor&)
{
    // Nothing is written per keystroke; the file is touched when the focus leaves.
    m_changed = true;
}

void FileViewer::textEditorFocusLost(juce::TextEditor&)
{
    writeEdits();
}

void FileViewer::paint(juce::Graphics& g)
{
    // An empty message means that a child component fills the area, or that no file has been set.
    if (m_message.isEmpty())
        return;
    g.setColour(juce::Colours::red);
    g.drawFittedText(m_message, getLocalBounds(), juce::Justification::centred, MESSAGE_LINES, 0.0f);
}

void FileViewer::resized()
{
    m_editor.setBounds(getLocalBounds());
    // The web view exists only once a ".pdf" file has called for it.
    if (m_pWebView != nullptr)
        m_pWebView->component().setBounds(getLocalBounds());
}
} // namespace vantelo::ui
