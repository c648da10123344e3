/*
 * Joins a read-only text field to a button that lets the user pick a folder. A click turns the
 * field's text into a starting folder and passes it, with a filter and a callback, either to
 * m_openChooser or to the built-in dialog. The answer comes back through that callback after
 * buttonClicked has returned, so nothing it uses may live on the click's stack.
 */
#include "kormi/ui/DirectoryBrowserTextComponent.h"

#include "kormi/DirectoryFilter.h"
#include "kormi/ui/uidef.h"
#include "kormi/ui/zsf.h"

#include <memory>

namespace kormi::ui
{
namespace
{
constexpr int BROWSE_GAP = 7;
constexpr int FOLDER_DIALOG_WIDTH = 600; // JUCE's default width without a preview
constexpr int FOLDER_DIALOG_HEIGHT = 500;

/** What an open folder dialog needs until it closes. */
struct FolderDialog
{
    FolderDialog(juce::File const& initial, juce::FileFilter const& filter)
        : browser(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories
                      | juce::FileBrowserComponent::useTreeView | juce::FileBrowserComponent::filenameBoxIsReadOnly,
                  initial, &filter, nullptr)
    {
    }

    // Declared before box so that it is destroyed after it: the dialog box shows this browser and
    // holds a reference to it.
    juce::FileBrowserComponent browser;
    std::unique_ptr<juce::FileChooserDialogBox> box;
};
} // namespace

DirectoryBrowserTextComponent::DirectoryBrowserTextComponent() : m_dialogColour(Constants::Color::BACKGROUND_WINDOW)
{
    m_textEditor.setReadOnly(true);
    addAndMakeVisible(m_textEditor);
    addAndMakeVisible(m_browse);
    m_browse.addListener(this);
}

DirectoryBrowserTextComponent::~DirectoryBrowserTextComponent()
{
    m_browse.removeListener(this);
}

void DirectoryBrowserTextComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    // The button is a square as high as the row. With a scaled gap of 7, a 300 x 24 row gives an
    // editor 269 wide and a button from 276 to 300. The min keeps the editor's width from going
    // negative in a narrow row.
    int const editorWidth = w - std::min(w, zsf::scaled(BROWSE_GAP) + h);
    m_textEditor.setBounds(0, 0, editorWidth, h);
    m_browse.setBounds(editorWidth + zsf::scaled(BROWSE_GAP), 0, h, h);
}

void DirectoryBrowserTextComponent::buttonClicked(juce::Button*)
{
    auto const text = m_textEditor.getText();
    // juce::File takes absolute paths only; anything else opens at the default place.
    juce::File const initial = juce::File::isAbsolutePath(text) ? juce::File(text) : juce::File();
    // Stateless, so one filter serves every dialog; it outlives them all, as the
    // dialog's browser keeps a pointer to it until the browser (and its scanning
    // thread) is gone.
    static kormi::DirectoryFilter const filter;

    ChosenCallback onChosen =
        [safe = juce::Component::SafePointer<DirectoryBrowserTextComponent>(this)](juce::File const& chosen) {
            // The component may be deleted while the chooser is open; the safe pointer is then
            // null and the choice is dropped.
            if (safe != nullptr && chosen != juce::File())
                safe->m_textEditor.setText(chosen.getFullPathName(), true);
        };

    if (m_openChooser)
        m_openChooser(initial, filter, std::move(onChosen));
    else
        openFolderDialog(initial, filter, m_dialogColour, std::move(onChosen));
}

void DirectoryBrowserTextComponent::openFolderDialog(juce::File const& initial, juce::FileFilter const& filter,
                                                     juce::Colour dialogColour, ChosenCallback onChosen)
{
    auto dialog = std::make_shared<FolderDialog>(initial, filter);
    dialog->box = std::make_unique<juce::FileChooserDialogBox>("Select Directory", juce::String(), dialog->browser,
                                                               false, dialogColour, nullptr);
    auto* box = dialog->box.get();
    box->centreWithSize(FOLDER_DIALOG_WIDTH, FOLDER_DIALOG_HEIGHT);
    box->setVisible(true);
    // The callback's copy of the shared pointer keeps the dialog alive once this function returns.
    // It is shared, not unique, because std::function needs a callable that can be copied. The
    // final false stops JUCE from deleting the box on dismissal, since FolderDialog owns it.
    box->enterModalState(
        true, juce::ModalCallbackFunction::create([dialog, onChosen = std::move(onChosen)](int result) mutable {
            juce::File const chosen = result != 0 ? dialog->browser.getSelectedFile(0) : juce::File();
            // The box goes before onChosen runs, so the dialog is already closed when the receiver
            // acts; the browser stays until the callback itself is destroyed.
            dialog->box.reset();
            onChosen(chosen);
        }),
        false);
}
} // namespace kormi::ui
