/*
 * Lets the user pick a folder in the library tree and type a name to save under. A click in the
 * tree sets m_folder, and for a file the name as well; typing only repaints the path shown at the
 * top. Return joins folder, name and extension into m_chosen and closes the panel, while Escape
 * closes it and leaves m_chosen as it was.
 */
#include "ombrix/ui/LibraryComponent.h"

#include "ombrix/FileUtils.h"
#include "ombrix/Ombrix.h"
#include "ombrix/ui/EditorFactory.h"

#include "kormi/ui/TooltipWindow.h"
#include "kormi/ui/uiUtils.h"

namespace ombrix::ui
{
namespace library_save_as
{
constexpr float kCorner = 7.0f;
constexpr float kTitleFont = 18.0f;
constexpr float kLineFont = 14.0f;
constexpr float kNameFont = 16.0f;
constexpr int kInset = 7;
constexpr int kTopBand = 42;
// Has to cover the gap, the name and the underline 2 pixels below it (7 + 18 + 3 = 28), or the
// name would run out of the panel.
constexpr int kBelowTree = 38;
constexpr int kNameGap = 7;
constexpr int kNameHeight = 18;
constexpr int kLineLeft = 7;
constexpr int kLineTop = 22;
} // namespace library_save_as

LibraryComponent::SaveAs::SaveAs(PluginEditor& editor, Class cls, juce::File const& file)
    : LibraryComponent(editor, cls), m_saveClass(cls)
{
    using namespace library_save_as;
    // menuFor() leaves out the entries whose callback is empty, so the menus offer no creating,
    // importing or exporting here.
    m_tree.createInstrument = nullptr;
    m_tree.importFiles = nullptr;
    m_tree.exportItem = nullptr;
    m_tree.importNative = nullptr;
    // Turns null when the panel is deleted, so a click reported after that does nothing.
    juce::Component::SafePointer<SaveAs> self(this);
    m_tree.itemClicked = [self](juce::File const& clicked) {
        if (self != nullptr)
            self->choose(clicked);
    };
    m_tree.m_pChild->rowHeight = ROW_HEIGHT;
    m_tree.restoreOpenessFromHierarchy(dev::LibraryTree::getFileHierarchy(dev::LibraryTree::folderOf(cls), file));

    if (file.isDirectory())
    {
        m_folder = file;
    }
    else
    {
        m_folder = file.getParentDirectory();
        // The extension is dropped because Return appends one; kept, it would give
        // Pad.oinst.oinst.
        m_name.setText(file.getFileNameWithoutExtension(), false);
    }
    for (int id : { juce::TextEditor::outlineColourId, juce::TextEditor::backgroundColourId,
                    juce::TextEditor::focusedOutlineColourId })
        m_name.setColour(id, juce::Colours::transparentWhite);
    m_name.setFont(juce::Font(kNameFont, juce::Font::plain));
    m_name.selectAll();
    m_name.addListener(this);
    addAndMakeVisible(m_name);
    kormi::ui::grabKeyboardFocus(m_name);

    if (m_search != nullptr)
    {
        m_search->setVisible(false);
        for (auto* b : { &m_importSfz, &m_importKmp, &m_convertAudio })
            b->setVisible(false);
    }
    // m_name was added on top of the existing children, so the foreground is raised above it
    // again; false leaves the keyboard focus alone.
    m_foreground.toFront(false);
    setBounds(getX(), getY(), PANEL_WIDTH, PANEL_HEIGHT);
}

LibraryComponent::SaveAs::~SaveAs()
{
    m_name.removeListener(this);
}

void LibraryComponent::SaveAs::choose(juce::File const& clicked)
{
    // A folder changes only the destination and keeps the typed name; a file replaces both.
    if (clicked.isDirectory())
    {
        m_folder = clicked;
    }
    else
    {
        m_folder = clicked.getParentDirectory();
        m_name.setText(FileUtils::displayName(clicked.getFileNameWithoutExtension(), FileUtils::stripUniqueTag), false);
        m_name.selectAll();
    }
    // The text was set without a change message, so textEditorTextChanged() does not run and the
    // path has to be redrawn from here.
    repaint();
    m_name.grabKeyboardFocus();
}

void LibraryComponent::SaveAs::textEditorTextChanged(juce::TextEditor&)
{
    repaint();
}

void LibraryComponent::SaveAs::textEditorReturnKeyPressed(juce::TextEditor&)
{
    auto const name = m_name.getText();
    if (name.isEmpty())
    {
        showNotice("Please enter a valid name", { 0, getHeight() });
        return;
    }
    // The extension is added to the text as typed, so Pad.v2 becomes Pad.v2.oinst for instruments.
    // m_chosen is filled before the panel is told to close.
    m_chosen = m_folder.getChildFile(name + (m_saveClass == Class::InstrumentsRoot ? ".oinst" : ".osamp"));
    Foreground::closeEnclosing(this);
}

void LibraryComponent::SaveAs::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    Foreground::closeEnclosing(this);
}

juce::String LibraryComponent::SaveAs::destination() const
{
    // The path is shown without the extension that Return adds; with no library the line stays
    // blank.
    auto* library = lib::instance();
    if (library == nullptr)
        return {};
    auto const relative =
        library->toRelative(m_folder.getChildFile(m_name.getText()),
                            m_saveClass == Class::InstrumentsRoot ? Resource::Library : Resource::SampleMaps);
    return FileUtils::displayRelativePath(relative, FileUtils::stripUniqueTag);
}

void LibraryComponent::SaveAs::paint(juce::Graphics& g)
{
    using namespace library_save_as;
    auto const& palette = editorSkin();
    g.setColour(palette.foreground_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), kCorner);
    auto const area = getLocalBounds().reduced(kInset);
    g.setColour(palette.foreground_font);
    g.setFont(juce::Font(kTitleFont, juce::Font::bold));
    g.drawText("Save As", area, juce::Justification::centredTop, true);
    g.setFont(juce::Font(kLineFont, juce::Font::plain));
    g.drawText(
        destination(),
        area.withTrimmedLeft(std::min(kLineLeft, area.getWidth())).withTrimmedTop(std::min(kLineTop, area.getHeight())),
        juce::Justification::topLeft, true);
    // The editor's own outline and background are transparent, so this line is what marks the
    // field.
    g.fillRect(m_name.getX(), m_name.getBottom() + 2, m_name.getWidth(), 1);
}

void LibraryComponent::SaveAs::resized()
{
    using namespace library_save_as;
    // For a panel of 300 by 400, w is 286 and h is 386; the tree gets 386 - 42 - 38 = 306 from y =
    // 49, and the name sits at y = 362, 139 wide. The clamps keep sizes from going negative in a
    // tiny panel.
    int const w = std::max(0, getWidth() - 2 * kInset), h = std::max(0, getHeight() - 2 * kInset);
    int const band = std::min(h, kTopBand);
    int const treeHeight = std::max(0, h - band - kBelowTree);
    m_tree.setBounds(kInset, kInset + band, w, treeHeight);
    int const nameY = std::min(m_tree.getBottom() + kNameGap, kInset + h);
    m_name.setBounds(kInset + kNameGap, nameY, (w - kNameGap) / 2, kNameHeight);
    m_foreground.setBounds(getLocalBounds());
}
} // namespace ombrix::ui
