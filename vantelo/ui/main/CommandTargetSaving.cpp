/*
 * Writes styles and presets to disk and asks the user what is needed first. saveStyle either
 * writes to a given target at once, sends a protected style through a name choice and back into
 * itself, or writes over the style's own file, with a backup question for older versions. The two
 * preset methods open a definition dialog and do the writing in its callback, where they look up
 * the running preset again because it may have changed meanwhile. File and flags are shared
 * between dialog and callback, and a stored preset is then shown on the arranger page.
 */
#include "vantelo/ui/main/CommandTarget.h"

#include "kormi/Highlander.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/definitions/PresetDefinitionComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace command_saving
{
using Box = kormi::ui::MsgBox;

// Lowest version that saveStyle writes without a backup question: 20 goes straight to the file, 19
// asks first.
constexpr int CURRENT_STYLE_VERSION = 20;
constexpr unsigned int STYLE_PRESET_FLAGS = 2;
constexpr unsigned int EMBEDDED_FLAG = IArranger::Preset::FLAG_HEADER;
constexpr int SAVE_STYLE_FLAGS = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting;

juce::File folderOption(unsigned int option)
{
    return juce::File(Settings::getString(option));
}

void refreshPage(IArranger::Preset const* preset)
{
    if (auto* page = Highlander<ArrangerComponent>::instance())
        page->onPresetChanged(preset);
}

// Version 0 is treated as a file of other software, any other value as an older Vantelo version: a
// style at version 12 gets the second text.
juce::String backupQuestion(int version, juce::File const& backup)
{
    juce::String text =
        version == 0
            ? "The style you are trying to save is not originated from Vantelo. Saving may cause the file to be un-readable by your other software."
            : "The style you are trying to save has been created with an earlier version of Vantelo. Saving may cause the file to be un-readable by the previous version.";
    return text + "\n\nWould you like to create a back up?"
           + "\n\nNote: The back up will be created on the same directory and be named as " + backup.getFileName();
}

/** Writes the style to file; a failure is shown. */
bool writeStyle(Style& style, juce::File const& file)
{
    if (style.write(file))
        return true;
    CommandTarget::tellNotWritten(file);
    return false;
}
} // namespace command_saving
} // namespace

void CommandTarget::tellNotWritten(juce::File const& file)
{
    command_saving::Box::Options options;
    options.flags = command_saving::Box::Options::OK | command_saving::Box::Options::MEDIUM;
    command_saving::Box::show("Cannot Save", "Failed to write " + file.getFullPathName(), options, nullptr);
}

// Writes a single part into the style's own file instead of the whole style: a Prst part when
// presets is true, a Pad part otherwise.
bool CommandTarget::writeStyleChunk(Style const& style, bool presets)
{
    bool written = false;
    if (presets)
    {
        MidiFile::Prst part(style);
        written = MidiFile::Partial::write(&part, style.m_file);
    }
    else
    {
        MidiFile::Pad part(style);
        written = MidiFile::Partial::write(&part, style.m_file);
    }
    if (!written)
        tellNotWritten(style.m_file);
    return written;
}

// True only when the style was written before the return, so false can also mean that the user
// cancelled or that a box is still open.
bool CommandTarget::saveStyle(std::shared_ptr<Style> style, juce::File const* target, std::function<void()> done,
                              ViewServices& services)
{
    using namespace command_saving;
    if (style == nullptr)
        return false;

    if (target != nullptr)
    {
        // Save As: at once, whatever the file was.
        auto const file = *target;
        style->m_file = file;
        if (!writeStyle(*style, file))
            return false;
        // The name comes from the style on the editor's active page, which need not be the one
        // saved. It is read from m_file, so this has to follow the assignment above.
        if (auto* editor = StyleEditorComponent::instance(); editor != nullptr && editor->m_pActive != nullptr)
            if (auto const& shown = editor->m_pActive->m_style)
                editor->m_pActive->setName(shown->m_file.getFileName());
        return true;
    }

    // Reached only without a target, so the second call, made once a name is chosen, does not ask
    // again. JUCE compares the extension without case.
    if (style->m_file.hasFileExtension(".pmid"))
    {
        Box::Options options;
        options.flags = Box::Options::YES_NO_CANCEL | Box::Options::MEDIUM;
        options.caption1 = "Yes";
        options.caption2 = "No";
        // The box holds the style: a late Yes still saves the style it asked about.
        Box::show("Protected Style",
                  "The style you are trying to save is protected. Do you wish to save it with a different name?",
                  options, juce::ModalCallbackFunction::create([style, &services](int answer) {
                      if (answer != 1)
                          return;
                      // services is held by reference through the box and the file chooser, so it
                      // has to outlive both.
                      services.chooseFile({ "Save your style", folderOption(Settings::Id::styles_directory), "*.mid",
                                            SAVE_STYLE_FLAGS },
                                          [style, &services](juce::File const& chosen) {
                                              if (chosen == juce::File())
                                                  return;
                                              if (auto const file = withKindExtension(chosen, Resource::Style);
                                                  file != juce::File())
                                                  saveStyle(style, &file, {}, services);
                                          });
                  }));
        // Nothing is written yet; a later Yes saves through a call of its own.
        return false;
    }

    if (style->m_version >= CURRENT_STYLE_VERSION)
        return writeStyle(*style, style->m_file);

    // The suffix follows the whole name, so song.mid is backed up as song.mid.bk beside it.
    // copyFileTo replaces an earlier backup of that name.
    auto const backup = juce::File(style->m_file.getFullPathName() + ".bk");
    Box::Options question;
    question.flags = Box::Options::YES_NO_CANCEL | Box::Options::LARGE;
    question.caption1 = "Yes";
    question.caption2 = "No";
    auto const answer = services.ask("Backup Your Style", backupQuestion(style->m_version, backup), question);
    // 1 is Yes and 2 is No, which saves without a backup; other answers cancel and leave the file
    // as it was.
    if (answer != 1 && answer != 2)
        return false;
    // The copy has to come before the write, which replaces the content being kept. If the copy
    // fails, the save is given up.
    if (answer == 1 && !style->m_file.copyFileTo(backup))
    {
        Box::Options options;
        options.flags = Box::Options::OK | Box::Options::MEDIUM;
        Box::show("Failed", "Cannot create a backup.\nThe style has not been saved", options, nullptr);
        return false;
    }
    // The completion follows a write that took place, never a failed one.
    bool const written = writeStyle(*style, style->m_file);
    if (written && done)
        done();
    return written;
}

void CommandTarget::savePreset(bool, ViewServices& services)
{
    using namespace command_saving;
    auto* preset = ArrangerComponent::runningPreset();
    if (preset == nullptr)
        return;
    // Shared pointers keep file and flags alive until the callback has run, even if this method
    // has returned by then.
    auto file = std::make_shared<juce::File>(folderOption(Settings::Id::presets_directory));
    auto flags = std::make_shared<unsigned int>(0u);
    // A preset taken from a style slot has a number above 0, so it starts from the presets folder
    // with flags 0, as does one whose file is gone.
    if (preset->m_pFile != nullptr && preset->m_pFile->existsAsFile() && preset->m_stylePresetNumber == 0)
    {
        *file = *preset->m_pFile;
        *flags = preset->m_flags;
    }
    auto* dialog = new PresetDefinitionComponent(*file, *flags, false);
    services.showDialog(
        dialog,
        [file, flags](int result) {
            if (result != 1)
                return;
            auto* running = ArrangerComponent::runningPreset();
            if (running == nullptr)
                return;
            if (!running->write(*file, *flags))
            {
                tellNotWritten(*file);
                return;
            }
            refreshPage(running);
        },
        true);
}

void CommandTarget::saveStylePreset(int n, ViewServices& services)
{
    using namespace command_saving;
    auto* preset = ArrangerComponent::runningPreset();
    auto const style = preset != nullptr ? preset->m_pStyle : nullptr;
    if (style == nullptr || n < 0 || n >= static_cast<int>(style->m_presets.size()))
        return;
    auto const folder = folderOption(Settings::Id::styles_directory);
    auto file = std::make_shared<juce::File>(folder);
    auto flags = std::make_shared<unsigned int>(STYLE_PRESET_FLAGS);
    auto const& slot = style->m_presets[static_cast<size_t>(n)];
    // A filled slot opens the dialog with its own name and flags, an empty one with the bare
    // folder and the default flags.
    if (!slot.isVoid())
    {
        *file = folder.getChildFile(IArranger::Preset::name(slot, juce::String(n + 1)) + ".json");
        *flags = IArranger::Preset::flags(slot, STYLE_PRESET_FLAGS);
    }
    auto* dialog = new PresetDefinitionComponent(*file, *flags, true);
    // A style preset cannot choose another style.
    for (auto& toggle : dialog->m_toggles)
        if (PresetDefinitionComponent::flagOf(*toggle) == IArranger::Preset::FLAG_STYLE)
        {
            toggle->setEnabled(false);
            break;
        }
    // A weak pointer lets the style go while the dialog is open; lock then gives null and nothing
    // is stored.
    std::weak_ptr<Style> asked = style;
    services.showDialog(
        dialog,
        [file, flags, n, asked](int result) {
            if (result != 1)
                return;
            auto* running = ArrangerComponent::runningPreset();
            auto const target = asked.lock();
            // The comparison is by object: the running preset must still use the very style the
            // dialog was opened for.
            if (running == nullptr || target == nullptr || running->m_pStyle != target)
            {
                spdlog::warn("Style preset {0} not stored: the arranger's style has changed", n);
                return;
            }
            *flags |= EMBEDDED_FLAG;
            // The slot receives only the bare name: Ballad.json is stored as Ballad. It is filled
            // before writeStyleChunk, which builds its part from the style in memory.
            running->write(target->m_presets[static_cast<size_t>(n)], file->getFileNameWithoutExtension(), *flags);
            writeStyleChunk(*target, true);
            running->m_pFile = std::make_unique<juce::File>(*file);
            running->m_flags = *flags;
            // Counted from 1, since 0 marks a preset not taken from a style: n = 1 gives 2, and
            // savePreset then does not start from m_pFile.
            running->m_stylePresetNumber = static_cast<uint32_t>(n + 1);
            refreshPage(running);
            if (auto* controller = Highlander<ArrangerComponent::Controller>::instance())
                controller->updateStylePresets(n);
        },
        true);
}
} // namespace vantelo::ui
