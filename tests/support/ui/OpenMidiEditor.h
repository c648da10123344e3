#pragma once

#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include <memory>

namespace testing_support
{
/** The MIDI editor opened on track of style, in its first section, 1200 x 700, with
    the style's history in undo (for the tests' and the harnesses' rigs). context is
    filled here and must outlive the editor. */
inline std::unique_ptr<vantelo::ui::MidiEditorComponent>
openMidiEditor(vantelo::ui::MidiEditorComponent::TracksContext& context, std::shared_ptr<vantelo::Style> const& style,
               vantelo::Track* track, vantelo::ui::UndoStyle& undo)
{
    context.m_style = style;
    context.select({ track });
    context.m_pSection = style->m_sections.front();
    undo.resetObject(style.get());
    auto editor = std::make_unique<vantelo::ui::MidiEditorComponent>(context);
    editor->setSize(1200, 700);
    // The grid gets its size through the scroll view's layout.
    auto& grid = editor->central().grid();
    grid.setSize(grid.getFixedWidth(), grid.getFixedHeight());
    return editor;
}
} // namespace testing_support
