/*
 * Drives the dialog that chooses which MIDI inputs a track listens to, first on its own and then
 * as the page opens it. The dialog makes its rows from the open devices and from the track's own
 * inputs, its cells write into those rows, and onOK() turns the rows into the track's input list
 * or refuses. Recording services catch what would be shown on screen, so the tests carry out the
 * cell, OK and close steps themselves, in that order.
 */
#include "vantelo/ui/style/pages/DevicesAdvanced.h"

#include "PagesKit.h"

#include "kormi/ui/CellComponents.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/style/Track.h"

#include <gtest/gtest.h>

namespace
{
namespace devices_advanced_test
{
using namespace testing_support::track_pages;

// The devices dialog's rows, its cells and OK.
TEST(TrackMidiDevices, RowsCellsAndOK)
{
    testing_support::withDesktopWindows([] {
        using Dialog = TrackComponent::PageMidiInput::DevicesAdvanced;
        MidiPageRig rig;
        auto keys = rig.open("Keys");
        auto pads = rig.open("Pads");
        // The main role goes to Keys before the dialog exists, so the same device is expected
        // twice: in row 0 through its role and in row 1 under its own name.
        rig.devices.setRoleInput(vantelo::MidiInputDevices::ROLE_MAIN, keys);
        testing_support::StyleBuilder builder;
        auto& track = builder.track("Lead");
        Track::MidiInput gone;
        // No open device has this id, so the input is known from the track's list alone; the
        // dialog must still give it a row, marked unavailable.
        gone.id = "gone";
        gone.name = "Old Keys";
        gone.flags = Track::MidiInput::FLAG_NOTES;
        track.m_midiInputs.push_back(gone);

        testing_support::RecordingServices services; // the refusals the dialogs it holds tell
        {
            Dialog dialog(&track);
            EXPECT_EQ(dialog.getName(), "Input Midi Devices (Lead)");
            EXPECT_EQ(dialog.getWidth(), 640);
            EXPECT_EQ(dialog.getHeight(), 480);
            ASSERT_EQ(dialog.m_rows.size(), 4u);
            // In flags, 2 is notes and 4 is cc, so the 7 of the main device includes both, while 0
            // lists a device that the track does not use.
            struct Row
            {
                char const* name;
                uint32_t flags;
                bool available;
            };
            for (auto const& [k, row] : std::vector<std::pair<size_t, Row>> { { 0, { "Main Device (Keys)", 7, true } },
                                                                              { 1, { "Keys", 0, true } },
                                                                              { 2, { "Pads", 0, true } },
                                                                              { 3, { "Old Keys", 2, false } } })
            {
                EXPECT_EQ(dialog.m_rows[k].name, row.name);
                EXPECT_EQ(dialog.m_rows[k].flags, row.flags) << row.name;
                EXPECT_EQ(dialog.m_rows[k].available, row.available) << row.name;
            }
            // The missing device's name is drawn in red, the others not.
            auto redIn = [&](int row) {
                // The image starts out transparent, so the counted pixels come from paintCell()
                // alone. Alpha above 200 leaves out faint antialiased edges, and the tolerance
                // accepts a red part from 186 to 224.
                juce::Image image(juce::Image::ARGB, 170, 22, true);
                juce::Graphics g(image);
                dialog.paintCell(g, row, 1, 170, 22, false);
                return testing_support::countWhere(image, image.getBounds(), [](juce::Colour p) {
                    return p.getAlpha() > 200 && std::abs(p.getRed() - 205) < 20 && std::abs(p.getGreen() - 92) < 20;
                });
            };
            EXPECT_GT(redIn(3), 0);
            EXPECT_EQ(redIn(2), 0);

            // Cells: a toggle and a combo write their row; a reused cell shows its new row.
            auto* notes =
                dynamic_cast<kormi::ui::CellToggleComponent*>(dialog.refreshComponentForCell(2, 3, false, nullptr));
            ASSERT_NE(notes, nullptr);
            EXPECT_FALSE(notes->m_toggle.getToggleState());
            // triggerClick() only posts the click, so the row changes once the message loop has
            // run; reading the flags straight away would still give 0.
            notes->m_toggle.triggerClick();
            testing_support::pumpUntil([&] { return dialog.m_rows[2].flags != 0; }, 2000);
            EXPECT_EQ(dialog.m_rows[2].flags, 2u);
            // The test plays the table's part: handing the old cell back must return that same
            // object, now bound to row 0. Its toggle is on because 7 contains the notes bit 2.
            EXPECT_EQ(dialog.refreshComponentForCell(0, 3, false, notes), notes);
            EXPECT_TRUE(notes->m_toggle.getToggleState()) << "row 0 passes notes";
            // No table owns the cells made here, so the test deletes them after their last use.
            delete notes;
            auto* channel =
                dynamic_cast<kormi::ui::CellComboComponent*>(dialog.refreshComponentForCell(1, 2, false, nullptr));
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->m_combo.getSelectedId(), 1);
            // Item ids are one above the stored channel, since id 0 means "nothing selected" in a
            // JUCE combo: id 8 stores 7. The synchronous notification makes the write happen
            // before the next line reads it.
            channel->m_combo.setSelectedId(8, juce::sendNotificationSync);
            EXPECT_EQ(dialog.m_rows[1].channel, 7);
            EXPECT_EQ(dialog.refreshComponentForCell(0, 2, false, channel), channel);
            EXPECT_EQ(channel->m_combo.getSelectedId(), 1) << "row 0 listens on all channels";
            EXPECT_EQ(dialog.m_rows[1].channel, 7) << "reusing the cell wrote nothing";
            delete channel;
            // Column 1 is the name, which paintCell() draws, so it needs no component.
            EXPECT_EQ(dialog.refreshComponentForCell(0, 1, false, nullptr), nullptr);
        }

        struct Case
        {
            char const* what;
            // These replace the flags of rows 0 to 3. In the second case row 0 has 5, without the
            // notes bit, and row 2 has 2, so Pads moves ahead of the main device although its row
            // comes later. In the last case bit 1 alone does not count as a ticked input.
            std::vector<uint32_t> flags; // per row
            std::vector<std::pair<juce::String, uint32_t>> inputs; // (name, flags); empty: refused
        };
        for (auto const& c : std::vector<Case> {
                 { "cc on one device", { 0, 4, 0, 0 }, { { "Keys", 4 } } },
                 { "the first notes input first", { 5, 0, 2, 0 }, { { "Pads", 2 }, { "Main Device (Keys)", 5 } } },
                 { "a missing device stays", { 7, 0, 0, 2 }, { { "Main Device (Keys)", 7 }, { "Old Keys", 2 } } },
                 { "nothing ticked", { 1, 0, 0, 0 }, {} } })
        {
            SCOPED_TRACE(c.what);
            // The list the case starts from: a refused OK must leave it in place, and an accepted
            // one is undone from it at the end of the loop, so no case builds on another.
            auto const before = track.m_midiInputs.load();
            services.told.clear();
            Dialog dialog(&track);
            services.hold(dialog);
            for (size_t k = 0; k < c.flags.size(); ++k)
                dialog.m_rows[k].flags = c.flags[k];
            bool const accepted = dialog.onOK();
            EXPECT_EQ(accepted, !c.inputs.empty());
            if (!accepted)
            {
                EXPECT_EQ(services.titles(), std::vector<juce::String>({ "Invalid Selection" }));
                EXPECT_EQ(track.m_midiInputs.load(), before) << "the track keeps its list";
                continue;
            }
            ASSERT_EQ(track.m_midiInputs.size(), c.inputs.size());
            for (size_t k = 0; k < c.inputs.size(); ++k)
            {
                auto const& input = track.m_midiInputs[k];
                EXPECT_EQ(input.name, c.inputs[k].first);
                EXPECT_EQ(input.flags, c.inputs[k].second);
                // The || binds before the ?:, so the missing input and one carrying bit 1 are both
                // expected without a device; the others must point at the open device with their
                // id.
                auto const expected =
                    input.id == "gone" || (input.flags & 1) != 0 ? nullptr : rig.devices.findInput(input.id).get();
                EXPECT_EQ(input.device, expected) << input.name;
            }
            track.m_midiInputs = *before;
        }
    });
}

// "Advanced..." opens the dialog on the page's track; its OK refreshes the page and saves.
TEST(TrackMidiDevices, OpenedFromThePage)
{
    testing_support::withDesktopWindows([] {
        MidiPageRig rig;
        auto keys = rig.open("Keys");
        auto pads = rig.open("Pads");
        testing_support::StyleBuilder builder;
        auto& track = builder.track("Lead");
        TrackComponent::PageMidiInput::DevicesAdvanced* shown = nullptr;
        std::function<void(int)> closed;
        // Takes the place of showing the window: the hook takes the window out of the request and
        // keeps its closing callback, so the test decides when the dialog closes and with which
        // result.
        rig.services.onDialog = [&](testing_support::RecordingServices::Dialog& dialog) {
            EXPECT_TRUE(dialog.resizable);
            shown = dynamic_cast<TrackComponent::PageMidiInput::DevicesAdvanced*>(dialog.window.release());
            closed = std::move(dialog.done);
        };
        // Held by pointer so that the page can be destroyed before the closing callback is called
        // for the last time.
        auto header = std::make_unique<TrackComponent>(&rig.owner, &track, -1);
        rig.hold(*header);
        auto* page = pageOf<TrackComponent::PageMidiInput>(*header);
        ASSERT_NE(page, nullptr);
        page->onSelectDevice(TrackComponent::PageMidiInput::ADVANCED);
        ASSERT_NE(shown, nullptr);
        // The hook released the window from its request, so the test has to own it from here.
        std::unique_ptr<TrackComponent::PageMidiInput::DevicesAdvanced> dialog(shown);
        EXPECT_EQ(rig.m_saves, 0);
        // Row 0 keeps only bit 1, which selects nothing, and row 2 gets notes and cc (2 + 4), so
        // Pads is the input that names the page's button.
        dialog->m_rows[0].flags = 1;
        dialog->m_rows[2].flags = 6;
        ASSERT_TRUE(dialog->onOK());
        // Result 1 reports the OK after onOK() has written the track, so the page reads the new
        // list when it refreshes.
        closed(1);
        EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "Pads");
        EXPECT_EQ(rig.m_saves, 1);
        closed(0);
        EXPECT_EQ(rig.m_saves, 1) << "Cancel saves nothing";
        header.reset();
        closed(1); // the page is gone
        EXPECT_EQ(rig.m_saves, 1);
    });
}
} // namespace devices_advanced_test
} // namespace
