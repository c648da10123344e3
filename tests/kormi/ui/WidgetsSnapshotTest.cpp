/*
 * Builds one page of ui widgets at fixed positions, renders it to an image and judges it by
 * counting and locating coloured pixels. SettingsPage fills the widgets in its constructor and
 * then sizes itself, which runs the layout. The test takes most sample regions from the widgets'
 * own bounds, so those checks follow a widget that is moved, but the rule of the second header is
 * looked for at fixed coordinates. The default look and feel is global state: it is installed
 * before the page exists and withdrawn after the page is gone.
 */
#include "kormi/ui/DirectoryBrowserTextComponent.h"
#include "kormi/ui/DualArrowBox.h"
#include "kormi/ui/Knob.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/Toolbar.h"
#include "kormi/ui/uidef.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace widgets_snapshot_test
{
namespace C = kormi::ui::Constants::Color;
using kormi::ui::Knob;

// A settings-like page: headers, a chooser for an installed and one for a missing
// instrument, a folder field, a toolbar, and the four knob styles the application uses
// (flags 0, 6, 7, 0x17), enabled and in a disabled row.
struct SettingsPage : juce::Component
{
    kormi::ui::NetGroupComponent soundHeader, knobsHeader;
    kormi::ui::MenuBox piano, strings;
    juce::Label pianoLabel { {}, "Upper 1" }, stringsLabel { {}, "Upper 2" };
    kormi::ui::DirectoryBrowserTextComponent folder;
    kormi::ui::Toolbar toolbar;
    kormi::ui::DualArrowBox transpose;
    kormi::ui::AddButton add { "Add a sound" };
    kormi::ui::RemoveButton remove { "Remove the sound" };
    juce::Component enabledRow, disabledRow;
    // Owns the knobs. The rows hold them only as children, because addAndMakeVisible() with a
    // reference takes no ownership.
    std::vector<std::unique_ptr<Knob>> knobs;
    static constexpr unsigned int FLAGS[] = { 0, 6, 7, 0x17 };

    SettingsPage()
    {
        soundHeader.m_title = "Sound";
        knobsHeader.m_title = "Controls";
        knobsHeader.m_justification = juce::Justification::centred;
        piano.setText("Grand Piano", false);
        strings.setText("Vintage Strings", true);
        folder.m_textEditor.setText("/home/performer/Vantelo/Styles", false);
        // The sign is added by hand for positive values only, and the cast drops any fraction: 3
        // gives "+3 st", 0 gives "0 st", and the -2 set below gives "-2 st".
        transpose.m_formatter = [](float v) { return (v > 0 ? "+" : "") + juce::String((int) v) + " st"; };
        transpose.m_value = -2.0f;

        toolbar.addSVGButton(nullptr, "Play", "Play", 19, 6);
        toolbar.addSVGButton(nullptr, "Stop", "Stop", 21, 6);
        toolbar.add(nullptr, 0, 0);
        toolbar.addSVGButton(nullptr, "Record", "Record", 22, 6);
        auto* key = new kormi::ui::Toolbar::Combo("Key", 40, 70, nullptr);
        key->m_label.setText("Key:", juce::dontSendNotification);
        key->m_combo.addItem("C", 1);
        key->m_combo.addItem("D", 2);
        key->m_combo.setSelectedId(1, juce::dontSendNotification);
        toolbar.add(key, 130, 0);

        for (auto* c : std::initializer_list<juce::Component*> { &soundHeader, &knobsHeader, &piano, &strings,
                                                                 &pianoLabel, &stringsLabel, &folder, &toolbar,
                                                                 &transpose, &add, &remove, &enabledRow, &disabledRow })
            addAndMakeVisible(c);
        // Each row receives its knobs in the order of FLAGS, so child i of a row has style
        // FLAGS[i]. Both resized() and the colour checks rely on that index.
        for (auto* row : { &enabledRow, &disabledRow })
            for (auto style : FLAGS)
            {
                auto knob = std::make_unique<Knob>(juce::Slider::TextBoxBelow, style);
                knob->setRange(0.0, 127.0, 1.0);
                knob->setValue(90.0, juce::dontSendNotification);
                row->addAndMakeVisible(*knob);
                knobs.push_back(std::move(knob));
            }
        // Only the row is disabled. A JUCE component counts as disabled when its parent is, so the
        // four knobs in it turn grey without being touched.
        disabledRow.setEnabled(false);
        // Must stay last: setSize() calls resized(), which fetches children 0 to 3 of both rows
        // and would dereference null if the knobs were not there yet.
        setSize(560, 400);
    }

    void paint(juce::Graphics& g) override { g.fillAll(C::BACKGROUND_WINDOW); }

    void resized() override
    {
        soundHeader.setBounds(10, 10, 540, 20);
        pianoLabel.setBounds(10, 40, 70, 24);
        piano.setBounds(80, 40, 200, 24);
        stringsLabel.setBounds(10, 70, 70, 24);
        strings.setBounds(80, 70, 200, 24);
        transpose.setBounds(300, 40, 110, 24);
        add.setBounds(420, 40, 24, 24);
        remove.setBounds(450, 40, 24, 24);
        folder.setBounds(80, 100, 400, 24);
        toolbar.setBounds(10, 134, 540, 36);
        knobsHeader.setBounds(10, 180, 540, 20);
        for (auto* row : { &enabledRow, &disabledRow })
        {
            // The enabled row covers y 206 to 296 and the disabled one 300 to 390, so they do not
            // overlap. Knobs start at x 10, 100, 190 and 280 within their row.
            row->setBounds(10, row == &enabledRow ? 206 : 300, 540, 90);
            for (int i = 0; i < 4; ++i)
                row->getChildComponent(i)->setBounds(10 + i * 90, 0, 64, 90);
        }
    }
};

TEST(WidgetsSnapshot, SettingsPanelAtAGlance)
{
    kormi::ui::DefaultLookAndFeel lnf;
    // JUCE keeps only a pointer to this object. The inner block destroys the page first, then the
    // default is reset, and only then does lnf go out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel(&lnf);
    {
        SettingsPage page;
        auto const image = testing_support::snapshotOf(page, "kormi/ui/widgets.png");
        // The difference test rejects dull browns: (160, 110, 110) meets the first three limits
        // but differs by only 50, while (205, 92, 92) passes with 113.
        auto const indianRed = [](juce::Colour c) {
            return c.getRed() > 150 && c.getGreen() < 120 && c.getBlue() < 120 && c.getRed() - c.getGreen() > 60;
        };
        auto const bright = [](juce::Colour c) { return c.getBrightness() > 0.8f; };

        EXPECT_GT(testing_support::countWhere(image, page.strings.getBounds(), indianRed), 30) << "the missing item";
        EXPECT_EQ(testing_support::countWhere(image, page.piano.getBounds(), indianRed), 0);
        EXPECT_GT(testing_support::countWhere(image, page.piano.getBounds(), bright), 30) << "the installed item";

        // Rules: a long white run on the headers' rule rows.
        auto const soundRule =
            testing_support::boundsWhere(image, page.soundHeader.getBounds().withTrimmedLeft(200), bright);
        // Cutting 200 pixels off the left leaves x 210 to 550, clear of the title, so the bright
        // pixels found there belong to the rule and can span up to 340.
        EXPECT_GT(soundRule.getWidth(), 300);
        EXPECT_EQ(soundRule.getHeight(), 1);
        // A centred title has a rule on its left as well. Row 190 is the middle of the header (y
        // 180 to 200), and the run must begin at the header's left edge, x 10.
        auto const knobsRule = testing_support::boundsWhere(image, { 10, 190, 100, 1 }, bright);
        EXPECT_EQ(knobsRule.getX(), 10);

        EXPECT_GT(testing_support::countWhere(image, page.folder.getBounds().withWidth(300), bright), 50) << "the path";
        EXPECT_GT(testing_support::countWhere(image, page.toolbar.getBounds().withWidth(36), bright), 30) << "an icon";

        // Knob bodies: palette blue when enabled, grey in the disabled row. Sampled
        // beside the centre, away from the pointer (up and to the right at 90 of 127).
        for (int i = 0; i < 4; ++i)
        {
            auto const body = [&](juce::Component& row) {
                auto& knob = dynamic_cast<Knob&>(*row.getChildComponent(i));
                auto const dial = knob.getLookAndFeel().getSliderLayout(knob).sliderBounds.getCentre();
                // Adds up nested coordinates: the knob within its row, the row within the page,
                // the dial centre within the knob. For i = 1 in the enabled row that is (100, 0) +
                // (10, 206) + centre + (-4, 6).
                auto const at = knob.getPosition() + row.getPosition() + dial + juce::Point<int>(-4, 6);
                return image.getPixelAt(at.x, at.y);
            };
            auto const on = body(page.enabledRow), off = body(page.disabledRow);
            // A grey has nearly equal channels, so blue minus red separates the two states without
            // fixing exact palette values.
            EXPECT_GT(on.getBlue() - on.getRed(), 15) << "flags " << SettingsPage::FLAGS[i];
            EXPECT_LT(std::abs(off.getBlue() - off.getRed()), 6) << "flags " << SettingsPage::FLAGS[i];
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
} // namespace widgets_snapshot_test
} // namespace
