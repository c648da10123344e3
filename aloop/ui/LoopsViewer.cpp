/*
 * Lays out the loops table with its two links and handles what is dropped on it: audio files from
 * outside, a selection from the file tree, or a table row being moved. While a row is dragged,
 * m_dropRow holds the gap it would go into, from 0 to the row count, or -1 for none. Drag moves
 * set it, leaving or dropping clears it, and the painted indicator reads it. A finished row drag
 * goes to reorder, which moves the loop in the model and then rebuilds the selection.
 */
#include "aloop/ui/Editor.h"

#include "vantelo/resources/Resource.h"

#include <algorithm>

namespace aloop
{
namespace
{
namespace loops_viewer
{
constexpr int LINKS_STRIP = 33;
constexpr int MARGIN = 7;
constexpr float LINKS_SPLIT = 0.75f;
juce::Colour const INDICATOR { 0xFF326294 };

juce::String dragId(juce::var const& description)
{
    // A description that is not an object gives an empty id instead of failing.
    auto const* object = description.getDynamicObject();
    return object != nullptr ? object->getProperty("id").toString() : juce::String();
}

bool isAudioFile(Model& model, juce::File const& file)
{
    return model.findFormatForFileExtension(file.getFileExtension()) != nullptr;
}
} // namespace loops_viewer
} // namespace

Editor::LoopsViewer::LoopsViewer(Editor* editor) : m_pEditor(editor)
{
    m_templates.setButtonText("Templates");
    m_templates.m_justification = juce::Justification::centredLeft;
    m_details.m_justification = juce::Justification::centredRight;
    addAndMakeVisible(m_table);
    addAndMakeVisible(m_templates);
    addAndMakeVisible(m_details);
}

Editor::LoopsViewer::~LoopsViewer() = default;

// At 400 by 300 the table is 267 high, the links start at y 274, and the inner width is 386 with a
// split of 289, so the links take x 7 to 104 and 296 to 393. The min and max calls keep sizes from
// going negative in a tiny window.
void Editor::LoopsViewer::resized()
{
    using namespace loops_viewer;
    int const w = getWidth();
    int const h = getHeight();
    m_table.setBounds(0, 0, w, std::max(0, h - LINKS_STRIP));
    int const y0 = std::min(h, m_table.getHeight() + MARGIN);
    int const x0 = std::min(w, MARGIN);
    int const inner = w - x0 - std::min(w - x0, MARGIN);
    int const split = std::min(inner, (int) ((float) inner * LINKS_SPLIT));
    m_templates.setBounds(x0, y0, inner - split, h - y0);
    m_details.setBounds(x0 + split, y0, inner - split, h - y0);
}

// One unsuitable file refuses the whole drag.
bool Editor::LoopsViewer::isInterestedInFileDrag(juce::StringArray const& files)
{
    auto const folder = vantelo::Resource::workingDirectory(vantelo::Resource::AudioLoop);
    auto& model = m_pEditor->m_processor.getModel();
    for (auto const& path : files)
    {
        juce::File const file(path);
        // A folder beside the loops folder whose name begins like it is not inside it.
        if (!file.isAChildOf(folder) || !loops_viewer::isAudioFile(model, file))
            return false;
    }
    return true;
}

void Editor::LoopsViewer::filesDropped(juce::StringArray const& files, int, int)
{
    auto& model = m_pEditor->m_processor.getModel();
    for (auto const& path : files)
    {
        // The folder test belongs to the drag check above; here just the format is tested again,
        // file by file.
        juce::File const file(path);
        if (loops_viewer::isAudioFile(model, file))
            model.add(file);
    }
}

bool Editor::LoopsViewer::isInterestedInDragSource(SourceDetails const& details)
{
    // A prefix test, so row drags are accepted only if REORDER_ID begins with TREE_ID; the drop
    // tells the two apart by exact comparison.
    return loops_viewer::dragId(details.description).startsWith(TREE_ID);
}

// Takes a point in table coordinates and returns the gap to insert at. With rows 20 high, the
// viewport at 24 and scrolled by 30, y 60 is 6 pixels into row 3 and gives 3, while y 66 is 12
// pixels in, past the half, and gives 4. A point outside the rows, even above them, gives the end.
int Editor::LoopsViewer::dropRowAt(juce::Point<int> p) const
{
    int const count = m_pEditor->getNumRows();
    auto const* viewport = m_table.getViewport();
    int const rowHeight = m_table.getRowHeight();
    // Also guards the divisions by the row height below.
    if (viewport == nullptr || rowHeight <= 0)
        return count;
    int const viewportY = viewport->getY();
    int const viewY = viewport->getViewPositionY();
    int const offset = viewY + p.y - viewportY;
    if (p.x < 0 || p.x >= m_table.getWidth() || offset < 0 || offset / rowHeight >= count)
        return count;
    int const row = offset / rowHeight;
    int const intoRow = p.y - (viewportY + rowHeight * row - viewY);
    return intoRow > rowHeight / 2 ? row + 1 : row;
}

void Editor::LoopsViewer::itemDragMove(SourceDetails const& details)
{
    if (loops_viewer::dragId(details.description) != REORDER_ID)
        return;
    m_dropRow = dropRowAt(m_table.getLocalPoint(this, details.localPosition));
    repaint();
}

void Editor::LoopsViewer::itemDragExit(SourceDetails const&)
{
    m_dropRow = -1;
    repaint();
}

void Editor::LoopsViewer::itemDropped(SourceDetails const& details)
{
    auto const id = loops_viewer::dragId(details.description);
    if (id == TREE_ID)
    {
        m_pEditor->m_pTree->addSelection();
        return;
    }
    if (id != REORDER_ID)
        return;
    auto const* object = details.description.getDynamicObject();
    int const from = object != nullptr ? (int) object->getProperty("row") : -1;
    int const to = m_dropRow;
    // Cleared after being copied, so the repaint removes the indicator whether or not the move
    // succeeds.
    m_dropRow = -1;
    repaint();
    reorder(from, to);
}

void Editor::LoopsViewer::reorder(int from, int to)
{
    if (from == -1 || to == -1)
        return;
    // Taking the row out shifts later rows up by one. Moving row 1 to gap 4 makes the target 3;
    // gaps 1 and 2 both lead back to row 1, so nothing moves.
    int const target = from < to ? to - 1 : to;
    if (target == from)
        return;
    // The selection follows its loops to their new rows.
    std::vector<Model::Loop*> selected;
    m_pEditor->callbackOnSelection([&](int, Model::Loop* loop) { selected.push_back(loop); });
    // Remembered as a loop, not a row number, because the move changes the numbers.
    auto const last = m_pEditor->loopAt(m_table.getLastRowSelected());
    if (!m_pEditor->m_processor.getModel().move(from, target))
        return;
    juce::SparseSet<int> rows;
    auto const loops = m_pEditor->m_processor.getModel().getLoops();
    int lastRow = -1;
    for (int i = 0; i < (int) loops.size(); ++i)
    {
        if (std::find(selected.begin(), selected.end(), loops[(size_t) i].get()) != selected.end())
            rows.addRange({ i, i + 1 });
        if (last != nullptr && loops[(size_t) i] == last)
            lastRow = i;
    }
    // Set silently, as the same loops remain selected; the details panel's row number is therefore
    // corrected by hand below.
    m_table.setSelectedRows(rows, juce::dontSendNotification);
    if (lastRow >= 0 && m_pEditor->m_pAdvanced->m_spLoop != nullptr)
        m_pEditor->m_pAdvanced->m_lastRow = lastRow;
    m_table.updateContent();
    m_table.repaint();
}

// The y of the gap, following the scroll position. An empty table puts it just under the header,
// and the gap after the last row is that row's bottom edge.
std::optional<int> Editor::LoopsViewer::indicatorY() const
{
    int const count = m_pEditor->getNumRows();
    if (m_dropRow == -1 || m_dropRow > count)
        return std::nullopt;
    auto const* viewport = m_table.getViewport();
    int const rowHeight = m_table.getRowHeight();
    if (count == 0 || viewport == nullptr)
        return m_table.getHeaderHeight();
    int const viewportY = viewport->getY();
    int const viewY = viewport->getViewPositionY();
    if (m_dropRow < count)
        return viewportY + rowHeight * m_dropRow - viewY;
    return viewportY + rowHeight * (count - 1) - viewY + rowHeight;
}

void Editor::LoopsViewer::paintOverChildren(juce::Graphics& g)
{
    // Drawn here and not in paint, where the table, a child, would cover it.
    auto const y = indicatorY();
    if (!y.has_value())
        return;
    g.setColour(loops_viewer::INDICATOR);
    g.fillRect(0, *y - 1, m_table.getWidth(), 3);
    // Seven pixels from y - 3, so the dot is centred on the same pixel row as the three-pixel bar.
    g.fillEllipse(2.0f, (float) (*y - 3), 7.0f, 7.0f);
}
} // namespace aloop
