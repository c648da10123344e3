/*
 * Drives the style editor page through its drop-target interface, using hand-made drag
 * descriptions in place of real mouse drags. One test checks which drags are accepted in each edit
 * mode; the others drop files and then compare the page's tabs and documents with the style or
 * pads held by the arranger preset. Page and arranger come from the shared fixture, and the
 * dropping tests call enter() first so that the arranger holds no style when the page comes in
 * front.
 */
#include "StyleEditorPageFixture.h"

#include "vantelo/arranger/ArrangerPads.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/arranger/PresetFiles.h"

namespace
{
namespace style_editor_drops_test
{
using testing_support::style_editor::StyleEditorPageTest;
using testing_support::style_editor::twoSections;
using vantelo::Resource;
using vantelo::ui::StyleEditorComponent;

// Builds the description the page reads from a drag: an object with id, value (the full path) and
// directory. The source component is null and the position is the origin, so neither can influence
// these tests.
juce::DragAndDropTarget::SourceDetails dragOf(juce::String const& id, juce::File const& file, bool directory = false)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("id", id);
    object->setProperty("value", file.getFullPathName());
    object->setProperty("directory", directory);
    // The var takes a reference to the counted object, so the raw new above needs no delete.
    return { juce::var(object), nullptr, {} };
}

// Reads the names in tab order, so index 0 is the tab named P1 and index 2 is P3.
std::vector<juce::String> padNames(StyleEditorComponent const& page)
{
    std::vector<juce::String> names;
    for (auto const& tab : page.m_padBar.getTabs())
        names.push_back(tab->m_pDocument->getName());
    return names;
}

// Styles are taken while editing styles, pad files while editing pads; never folders.
TEST_F(StyleEditorPageTest, WhatTheDropTargetAccepts)
{
    // Never written to disk: acceptance is expected to follow from the id, the folder flag and the
    // edit type alone.
    auto const file = m_home.folder().getChildFile("Any.sty");
    struct Case
    {
        char const* id;
        Resource::Type editing;
        bool directory, accepted;
    };
    for (auto const c :
         { Case { "style", Resource::Style, false, true }, Case { "style", Resource::Pad, false, false },
           Case { "pad", Resource::Pad, false, true }, Case { "pad", Resource::Style, false, false },
           Case { "style", Resource::Style, true, false }, Case { "instrument", Resource::Style, false, false } })
    {
        SCOPED_TRACE(::testing::Message()
                     << c.id << " while editing " << (int) c.editing << (c.directory ? " (folder)" : ""));
        m_page->m_editType = c.editing;
        EXPECT_EQ(m_page->isInterestedInDragSource(dragOf(c.id, file, c.directory)), c.accepted);
    }
}

// A dropped style replaces the active document's style; one already open (whatever the
// letter case of its path) is not opened again.
TEST_F(StyleEditorPageTest, DroppingStyles)
{
    enter();
    auto const firstFile = m_home.folder().getChildFile("First.sty");
    auto first = twoSections(firstFile);
    m_page->openStyle(first);

    testing_support::LogCapture log;
    // First.sty exists only in memory, since twoSections just sets m_file, so the match has to
    // come from comparing paths with the open documents.
    m_page->itemDropped(dragOf("style", juce::File(firstFile.getFullPathName().toUpperCase())));
    EXPECT_TRUE(log.contains("Style already opened", spdlog::level::critical));
    EXPECT_EQ(m_page->m_styleBar.getTabs().size(), 1u);
    EXPECT_EQ(m_page->m_spEdited, first);

    auto const droppedFile = m_home.folder().getChildFile("Dropped.sty");
    // Unlike First.sty this one must be on disk, because the drop passes only a path.
    testing_support::writePadStyle(droppedFile, { { "Main A", 100 }, { "Main B", 101 } }, 1);
    m_page->itemDropped(dragOf("style", droppedFile));
    ASSERT_EQ(m_page->m_styleBar.getTabs().size(), 1u) << "the active document takes the dropped style";
    ASSERT_NE(m_page->m_spEdited, nullptr);
    EXPECT_EQ(m_page->m_spEdited->m_file, droppedFile);
    EXPECT_EQ(m_page->m_styleBar.getTabs().front()->m_pDocument->getName(), "Dropped.sty");
    EXPECT_EQ(m_rig.preset().m_pStyle, m_page->m_spEdited);
    EXPECT_FALSE(m_page->m_replacing);

    // Without a drop a style chosen elsewhere opens a document of its own.
    m_rig.arranger().setStyle(twoSections(m_home.folder().getChildFile("Chosen.sty")));
    EXPECT_EQ(m_page->m_styleBar.getTabs().size(), 2u);
}

// A pad file dropped while the third pad document is active goes to the third pad; the
// documents follow the pads as they are assigned and released.
TEST_F(StyleEditorPageTest, DroppingPadsAndThePadDocuments)
{
    enter();
    m_page->setEditType(Resource::Pad);
    // Index 2 is the third pad, the same zero-based index that pads->pad(2) uses below. The cast
    // is needed to reach m_style and to activate the document.
    auto* third = dynamic_cast<StyleEditorComponent::Document*>(m_page->m_padBar.getTabs()[2]->m_pDocument);
    m_page->m_padBar.activate(third);
    ASSERT_EQ(m_page->m_pPadDocument, third);

    auto const file = m_home.folder().getChildFile("Loop.sty");
    testing_support::writePadStyle(file, { { "Loop", 100 } }, 1);
    m_page->itemDropped(dragOf("pad", file));
    auto* pads = m_rig.preset().m_pPads.get();
    ASSERT_NE(pads->pad(2)->m_spPreset, nullptr);
    EXPECT_EQ(pads->pad(2)->m_file, file);
    EXPECT_EQ(padNames(*m_page),
              (std::vector<juce::String> { "P1: Unassigned", "P2: Unassigned", "P3: Loop.sty", "P4: Unassigned" }));
    // Compares pointers: document and pad must share one style object, not two equal copies.
    EXPECT_EQ(third->m_style, pads->pad(2)->m_spPreset->m_pStyle);
    EXPECT_EQ(m_page->m_pActive, third);
    EXPECT_EQ(m_rig.preset().m_pStyle, third->m_style) << "the pad is what the arranger plays while edited";

    // A second style of more than one section is refused by the pads: nothing changes.
    auto const twoFile = m_home.folder().getChildFile("Two.sty");
    testing_support::writePadStyle(twoFile, { { "A", 100 }, { "B", 101 } }, 1);
    // Moves the target to the empty first pad, so a wrongly accepted file would show up as a
    // changed P1 name.
    m_page->m_padBar.activate(
        dynamic_cast<StyleEditorComponent::Document*>(m_page->m_padBar.getTabs()[0]->m_pDocument));
    m_page->itemDropped(dragOf("pad", twoFile));
    EXPECT_EQ(padNames(*m_page)[0], "P1: Unassigned");
    EXPECT_EQ(m_page->m_pActive, m_page->m_padBar.getTabs()[0]->m_pDocument);

    // The pad is emptied before the notification goes out, so whoever handles it finds the pad
    // already unassigned.
    pads->pad(2)->deassign();
    pads->notifyDeassigned(pads->pad(2));
    EXPECT_EQ(padNames(*m_page)[2], "P3: Unassigned");
    EXPECT_EQ(third->m_style, nullptr);
}
} // namespace style_editor_drops_test
} // namespace
