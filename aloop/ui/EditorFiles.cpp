/*
 * Two jobs on the loop model: swapping the selected loops for files found in a chosen folder, and
 * keeping whole models as named template files. The search builds a new loop for each file found,
 * copies the old loop's settings across and has the model replace the old one. Saving writes the
 * model to a temporary file that then takes the target's place; applying reads a template into the
 * current model and refreshes the views. The m_chooseDirectory, m_askTemplateName and
 * m_confirmOverwrite hooks, where set, are used in place of the dialogs.
 */
#include "aloop/ui/Editor.h"

#include "kormi/DirectoryFilter.h"
#include "kormi/DurableFile.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/Resource.h"

namespace aloop
{
namespace
{
namespace loop_files
{
constexpr char const* TEMPLATES_FOLDER = "audio_loops_templates";
constexpr int MESSAGE_FLAGS = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;

/** The folder chooser of the missing-file search: modal, at its default size. */
std::optional<juce::File> chooseDirectory()
{
#if JUCE_MODAL_LOOPS_PERMITTED
    // Declared before the browser, which keeps a pointer to it, so that it is destroyed after the
    // browser.
    kormi::DirectoryFilter filter;
    juce::FileBrowserComponent browser(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories
            | juce::FileBrowserComponent::useTreeView | juce::FileBrowserComponent::filenameBoxIsReadOnly,
        vantelo::Resource::workingDirectory(vantelo::Resource::AudioLoop), &filter, nullptr);
    juce::FileChooserDialogBox dialog("Select Directory", {}, browser, false,
                                      kormi::ui::Constants::Color::BACKGROUND_WINDOW, nullptr);
    if (dialog.show())
        return browser.getSelectedFile(0);
#endif
    // Reached when the dialog is dismissed and in builds without modal loops; the caller then
    // leaves the loops as they are.
    return std::nullopt;
}

/** The last path component of a typed template name ("" for none, ".", ".."). */
juce::String templateName(juce::String const& typed)
{
    // "sets\live\rock" gives "rock", a name without a slash stays whole and "sets/" gives "". No
    // separator is left, so the name cannot point into another folder.
    auto const name = typed.replaceCharacter('\\', '/').fromLastOccurrenceOf("/", false, false);
    return name == "." || name == ".." ? juce::String() : name;
}
} // namespace loop_files
} // namespace

void Editor::searchMissingFiles()
{
    auto const chosen = m_chooseDirectory ? m_chooseDirectory() : loop_files::chooseDirectory();
    if (!chosen.has_value())
        return;
    auto folder = *chosen;
    // An empty relative path is taken to mean that the folder lies outside the working directory.
    if (vantelo::Resource::absoluteToRelative(vantelo::Resource::AudioLoop, folder).isEmpty())
    {
        m_showMessage("Error", "The selected directory should be within the working directory of the audio loops",
                      loop_files::MESSAGE_FLAGS);
        return;
    }
    auto& model = m_processor.getModel();
    std::vector<std::shared_ptr<Model::Loop>> selected;
    // Shared pointers are gathered before anything is replaced, so the walk does not depend on
    // rows that change and each old loop stays alive while its settings are read.
    callbackOnSelection([&](int row, Model::Loop*) { selected.push_back(loopAt(row)); });
    bool replaced = false;
    for (auto const& old : selected)
    {
        // A copy, so the search cannot alter the old loop's own path.
        auto file = old->m_file;
        if (!Model::findFileIgnoreExtension(file, &folder))
            continue;
        auto made = model.createLoop(file, false);
        made->m_key = old->m_key;
        made->m_notes = old->m_notes;
        made->m_symbols = old->m_symbols;
        made->setChord(old->m_root, old->m_chordType);
        made->m_gain = old->m_gain;
        made->m_transpositionMin = old->m_transpositionMin;
        made->m_transpositionMax = old->m_transpositionMax;
        // The one-shot bit is masked out here and set through setOneShot below, so the mode goes
        // through its setter instead of arriving as a copied bit.
        made->m_flags = old->m_flags & ~(unsigned int) Model::OneShot;
        if (old->isOneShot())
            made->setOneShot(true);
        // The speed goes through the loop's reader: a speed that leaves no whole bar is
        // refused there and the loop keeps its own.
        made->setTempoFactor(old->m_tempoFactor.load());
        // The call stands left of the ||; the other way round, the first success would skip every
        // later replacement.
        replaced = model.replace(old.get(), made) || replaced;
    }
    if (replaced)
        refreshSelection(); // the details panel and the waveform follow the new loops
    auto const rows = table().getSelectedRows();
    if (rows.isEmpty())
        return;
    if (m_pWaveform->m_spLoop == nullptr)
        m_pWaveform->setLoop(loopAt(rows[0]));
    else
        m_pWaveform->repaint();
}

//==============================================================================
juce::File Editor::templatesFolder()
{
    return vantelo::getAppSupportDirectory().getChildFile(loop_files::TEMPLATES_FOLDER);
}

std::unique_ptr<juce::PopupMenu> Editor::createTemplatesMenu()
{
    auto const folder = templatesFolder();
    folder.createDirectory();
    juce::PopupMenu apply;
    for (auto const& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
    {
        // Both tests are needed: on Windows a leading dot does not make a file hidden.
        if (file.isHidden() || file.getFileName().startsWithChar('.'))
            continue;
        apply.addItem(file.getFileName(), [this, file] { applyTemplate(file); });
    }
    auto menu = std::make_unique<juce::PopupMenu>();
    menu->addSubMenu("Apply", apply, true);
    menu->addItem("Save", [this] {
        auto ask = m_askTemplateName;
        if (!ask)
            ask = [](juce::String const& preset, std::function<void(int, juce::String const&)> done) {
                // Shared with the result callback, so the text outlives this lambda and can be
                // read when the window closes.
                auto value = std::make_shared<juce::String>(preset);
                auto* window = new kormi::ui::InputWindow("Please type the template name", *value);
                window->setName("Template Name");
                auto* host = kormi::ui::ModalWindow::show(
                    window, [value, done](int result) { done(result, *value); }, true);
                if (host != nullptr)
                    kormi::ui::setFloating(*host, true);
            };
        // The answer may come after the editor is gone; the safe pointer then reads null and
        // nothing is saved. A result of 0 saves nothing either.
        juce::Component::SafePointer<Editor> self(this);
        ask(m_lastAppliedTemplate, [self](int result, juce::String const& typed) {
            if (self != nullptr && result != 0)
                self->saveTemplate(typed);
        });
    });
    return menu;
}

void Editor::showTemplatesMenu()
{
    // The callback holds a share of the menu, which keeps it alive after this method returns.
    std::shared_ptr<juce::PopupMenu> menu = createTemplatesMenu();
    menu->showMenuAsync(juce::PopupMenu::Options().withMousePosition(), [menu](int) {});
}

// Returns true once the new file is in place. A declined confirmation returns false without a
// message; a failure after it shows one.
bool Editor::saveTemplate(juce::String const& typedName)
{
    auto const name = loop_files::templateName(typedName);
    auto const folder = templatesFolder();
    // With no usable name the target is the folder itself, which the test below rejects, so the
    // save ends in the error message.
    auto const target = name.isEmpty() ? folder : folder.getChildFile(name);
    auto const confirm =
        m_confirmOverwrite ? m_confirmOverwrite : [](juce::File const& f) { return vantelo::confirmFileOverwrite(f); };
    if (!confirm(target))
        return false;
    bool saved = false;
    if (name.isNotEmpty() && !target.isDirectory())
    {
        folder.createDirectory();
        // The inner block closes the stream before the temporary file is moved over the target.
        juce::TemporaryFile temp(target);
        {
            juce::FileOutputStream out(temp.getFile());
            if (out.openedOk())
            {
                m_processor.getModel().write(out);
                out.flush();
                saved = out.getStatus().wasOk();
            }
        }
        // After a failed write the && skips the replacement, so an existing template keeps its
        // content.
        saved = saved && kormi::replaceTargetDurably(temp);
    }
    if (!saved)
        m_showMessage("Error", "Failed to save the template \"" + typedName + "\"", loop_files::MESSAGE_FLAGS);
    return saved;
}

bool Editor::applyTemplate(juce::File const& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    auto& model = m_processor.getModel();
    bool const kept = model.m_updateExisting;
    // Set for this read alone; the earlier value is put back before the result is checked, so a
    // failed read restores it too.
    model.m_updateExisting = true;
    bool const ok = model.read(in);
    model.m_updateExisting = kept;
    if (!ok)
        return false;
    table().updateContent();
    table().repaint();
    m_pAdvanced->update();
    // Recorded after a successful read; the Save entry offers it as the preset name.
    m_lastAppliedTemplate = file.getFileName();
    return true;
}
} // namespace aloop
