/*
 * Dialogs that create song, bank and lyrics files from a name and a folder. The base class builds
 * the two common rows, and its onOK() checks them, stores the resulting path in the opener's file
 * and asks about an overwrite. A kind's onOK() calls that first and touches the disk only when it
 * returns true. A failed write shows a box and returns false.
 */
#include "vantelo/ui/definitions/NewResourceDefinitions.h"

#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/ui/definitions/DefinitionRows.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace new_resource
{
void writeFailed(juce::File const& file)
{
    DefinitionRows::message("Write Failed", "The file " + file.getFullPathName() + " could not be written.");
}
} // namespace new_resource
} // namespace

BaseDefinitionComponent::BaseDefinitionComponent(juce::File& file, juce::String const& title, Resource::Type type)
    : m_file(file), m_type(type)
{
    setName(title);
    addAndMakeVisible(m_name);
    DefinitionRows::caption(m_nameLabel, "Name:", *this, m_name);
    addAndMakeVisible(m_directory);
    m_directory.setReadOnly(true);
    // On entry the opener's file is the target folder. The field is read-only, so its text changes
    // only through the browse button and stays in stored form.
    m_directory.setText(Resource::absoluteToRelative(m_type, m_file), true);
    DefinitionRows::caption(m_directoryLabel, "Relative path:", *this, m_directory);
    addAndMakeVisible(m_browse);
    m_browse.addListener(this);
}

void BaseDefinitionComponent::resized()
{
    kormi::ui::ModalWindow::resized();
    int const w = std::max(getWidth() - 2 * MARGIN, 0);
    int h = std::max(getHeight() - 2 * MARGIN, 0);
    int const p = std::min(w, leftPadding());
    int const x = p + MARGIN;
    int const c = w - p;
    // The call lowers h by the rows it places. A 600 by 150 window gives w 586, h 136, x 187 and c
    // 406; afterwards top is 73 and h is 70, which ends the rest area 7 above the bottom edge.
    int const top = DefinitionRows::layoutNameAndFolder(m_name, m_directory, m_browse, x, c, h);
    juce::Rectangle<int> rest(x, top, c, h);
    resized(rest);
}

void BaseDefinitionComponent::buttonClicked(juce::Button* b)
{
    if (b != &m_browse)
    {
        // Buttons other than browse belong to the window's base class.
        kormi::ui::ModalWindow::buttonClicked(b);
        return;
    }
    auto const type = fileType();
    DefinitionRows::browseFolder(m_type, type + " Directory",
                                 "Please select the directory in which the " + type.toLowerCase() + " will be created",
                                 m_directory, m_directoryLabel, false);
}

bool BaseDefinitionComponent::onOK()
{
    auto const name = m_name.getText();
    if (!DefinitionRows::checkNameAndFolder(name, m_nameLabel, m_type, m_directory.getText(), m_directoryLabel))
        return false;
    auto const file = Resource::relativeToAbsolute(m_type, m_directory.getText()).getChildFile(name + extension());
    // m_file is a reference, so this changes the opener's variable, and the kinds' onOK() read the
    // new path from it. It is set before the overwrite question is answered.
    m_file = file;
    return confirmFileOverwrite(file);
}

//==============================================================================
std::vector<SongDefinitionComponent::Template>
SongDefinitionComponent::listTemplates(juce::Array<juce::File> const& files)
{
    std::vector<Template> templates;
    for (auto const& file : files)
    {
        // Only the last extension goes: "S12.Ballad.yaml" becomes "S12.Ballad", giving id 12 and
        // caption "Ballad".
        auto const name = file.getFileNameWithoutExtension();
        int const dot = name.indexOfChar('.');
        if (dot < 0)
            continue;
        // The first character is the kind's letter; the number follows it up to the dot.
        auto const digits = name.substring(1, dot).initialSectionContainingOnly("0123456789");
        // Six digits at most keep the number well within an int.
        if (digits.isEmpty() || digits.length() > 6)
            continue;
        int const id = digits.getIntValue();
        // A ComboBox reserves id 0 for no selection and needs unique ids, so the first file with a
        // number wins.
        if (id < 1 || std::any_of(templates.begin(), templates.end(), [id](Template const& t) { return t.id == id; }))
            continue;
        templates.push_back({ id, name.substring(dot + 1), file });
    }
    return templates;
}

SongDefinitionComponent::SongDefinitionComponent(juce::File& file)
    : BaseDefinitionComponent(file, "Song Definition", Resource::Song)
{
    addAndMakeVisible(m_template);
    DefinitionRows::caption(m_templateLabel, "Template:", *this, m_template);
    auto const folder = getResourcesDirectory().getChildFile("Templates").getChildFile("Songs");
    // In name order: a folder's own order is arbitrary on some file systems.
    auto listed = folder.findChildFiles(juce::File::findFiles, false, "*.yaml");
    // The comparison is by character, so "S10" comes before "S2"; it also settles which of two
    // files with the same number is kept.
    std::sort(listed.begin(), listed.end(),
              [](juce::File const& a, juce::File const& b) { return a.getFileName() < b.getFileName(); });
    for (auto const& t : listTemplates(listed))
    {
        m_template.addItem(t.caption, t.id);
        // Grows in step with the combo box, so an item's index is also its index here, whatever
        // its id.
        m_templates.add(t.file);
    }
    // Picks the template numbered 1, not the first in the list. Without one nothing is selected,
    // and the index read in onOK() is -1.
    m_template.setSelectedId(1, juce::dontSendNotification);
    // setSize() runs resized(), which calls the kind's overload, so the controls are added before
    // it.
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

void SongDefinitionComponent::resized(juce::Rectangle<int>& area)
{
    m_template.setBounds(area.getX(), area.getY(), area.getWidth(), std::min(ROW_HEIGHT, area.getHeight()));
}

bool SongDefinitionComponent::onOK()
{
    if (!BaseDefinitionComponent::onOK())
        return false;
    juce::MemoryBlock bytes;
    int const index = m_template.getSelectedItemIndex();
    // The template is read whole before the target is written, so a failed read leaves an existing
    // song alone. With no selection the bytes stay empty and the song is an empty file.
    if (index >= 0 && index < m_templates.size() && !m_templates[index].loadFileAsData(bytes))
    {
        new_resource::writeFailed(m_file);
        return false;
    }
    if (!DefinitionRows::replaceWithBytes(m_file, bytes.getData(), bytes.getSize()))
    {
        new_resource::writeFailed(m_file);
        return false;
    }
    return true;
}

//==============================================================================
BankDefinitionComponent::BankDefinitionComponent(juce::File& file)
    : BaseDefinitionComponent(file, "Bank Definition", Resource::Bank)
{
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

bool BankDefinitionComponent::onOK()
{
    if (!BaseDefinitionComponent::onOK())
        return false;
    // The folder is made here because this kind does not write through replaceWithBytes(), which
    // makes it for the others.
    if (!m_file.getParentDirectory().createDirectory() || !Bank(m_file).write())
    {
        new_resource::writeFailed(m_file);
        return false;
    }
    return true;
}

//==============================================================================
LyricsDefinitionComponent::LyricsDefinitionComponent(juce::File& file)
    : BaseDefinitionComponent(file, "Lyrics Definition", Resource::Lyrics)
{
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

bool LyricsDefinitionComponent::onOK()
{
    if (!BaseDefinitionComponent::onOK())
        return false;
    // An existing file (the overwrite was accepted) keeps its text.
    if (m_file.existsAsFile())
        return true;
    // Size 0 skips the write, but opening the stream has already created the empty file that is
    // moved into place.
    if (!DefinitionRows::replaceWithBytes(m_file, "", 0))
    {
        new_resource::writeFailed(m_file);
        return false;
    }
    return true;
}
} // namespace vantelo::ui
