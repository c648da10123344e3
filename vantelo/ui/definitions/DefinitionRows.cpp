/*
 * Shared steps of the resource dialogs: caption placement, a name and folder check, a folder
 * chooser and a file write that replaces its target in one move. Folder fields hold the stored,
 * relative form of a path, and it is made absolute before a check or the chooser uses it. The
 * checks report through a box that does not block, so the bool result tells the caller to stop.
 */
#include "vantelo/ui/definitions/DefinitionRows.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"

namespace vantelo::ui
{
void DefinitionRows::caption(juce::Label& label, juce::String const& text, juce::Component& owner,
                             juce::Component& field, juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(justification);
    // The label now follows the field's bounds and sits left of it, so layout code places the
    // field alone and must leave room there.
    label.attachToComponent(&field, true);
    owner.addAndMakeVisible(label);
}

void DefinitionRows::message(juce::String const& title, juce::String const& text)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
    kormi::ui::MsgBox::show(title, text, options, nullptr);
}

void DefinitionRows::inputError(juce::Label const& label, juce::String const& reason)
{
    message("Invalid input: \"" + label.getText().removeCharacters(":") + "\"", reason);
}

juce::String DefinitionRows::nameProblem(juce::String const& name)
{
    if (name.isEmpty())
        return "Cannot be empty";
    // "." and ".." pass createLegalFileName but name no file of their own.
    if (juce::File::createLegalFileName(name) != name || name == "." || name == "..")
        return "\"" + name + "\" is not a valid file name";
    return {};
}

bool DefinitionRows::checkNameAndFolder(juce::String const& name, juce::Label const& nameLabel, Resource::Type type,
                                        juce::String const& storedFolder, juce::Label const& folderLabel)
{
    // The name is checked first and a failure returns, so one call shows at most one box.
    if (auto const problem = nameProblem(name); problem.isNotEmpty())
    {
        inputError(nameLabel, problem);
        return false;
    }
    auto const folder = Resource::relativeToAbsolute(type, storedFolder);
    if (folder == juce::File() || !Resource::isContained(type, folder))
    {
        inputError(folderLabel, "The folder must lie inside the working folder of its kind");
        return false;
    }
    return true;
}

juce::String DefinitionRows::storedFolderOf(Resource::Type type, juce::File const& fileOrFolder)
{
    // A path that is not an existing directory counts as a file, so its parent is stored.
    return Resource::absoluteToRelative(type,
                                        fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory());
}

bool DefinitionRows::replaceWithBytes(juce::File const& target, void const* data, size_t size)
{
    if (!target.getParentDirectory().createDirectory())
        return false;
    // An early return below destroys this object, which deletes the temporary file and leaves the
    // target untouched.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (out.failedToOpen() || (size > 0 && !out.write(data, size)))
            return false;
        // Writes are buffered, so a full disk may show in the status only after the flush.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

int DefinitionRows::layoutNameAndFolder(juce::Component& name, juce::Component& folder, juce::Component& browse, int x,
                                        int width, int& heightLeft)
{
    static constexpr int margin = 7, rowHeight = 26, rowStep = 33;
    // Each call uses up height, so it runs once per row: with 40 left, the rows get 26 and then 7.
    auto row = [&heightLeft] {
        int const height = std::min(rowHeight, heightLeft);
        heightLeft = std::max(heightLeft - rowStep, 0);
        return height;
    };
    name.setBounds(x, margin, width, row());
    int const folderHeight = row();
    // With a width of 400 the field gets 367 and the button starts at 374, leaving a gap of 7.
    folder.setBounds(x, margin + rowStep, std::max(width, rowStep) - rowStep, folderHeight);
    browse.setBounds(x + width - rowHeight, margin + rowStep, rowHeight, folderHeight);
    return margin + 2 * rowStep;
}

void DefinitionRows::browseFolder(Resource::Type type, juce::String const& title, juce::String const& instructions,
                                  juce::TextEditor& folder, juce::Label const& folderLabel, bool notify)
{
    auto const chosen = ViewServices::of(&folder).chooseFolder(title, instructions,
                                                               Resource::relativeToAbsolute(type, folder.getText()));
    if (chosen == juce::File())
        return;
    if (!Resource::isContained(type, chosen))
    {
        inputError(folderLabel, "The folder must lie inside the working folder of its kind");
        return;
    }
    folder.setText(Resource::absoluteToRelative(type, chosen), notify);
}
} // namespace vantelo::ui
