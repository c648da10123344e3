/*
 * Opens the settings panel from the editor's toolbar and checks what Ok, Cancel and a click beside
 * the panel do to the global option table and the options file. The panel, the question about
 * moving samples and the progress display take turns as the content of the editor's overlay, so
 * tests recognise the current one by casting that content. Clicks are posted as messages, which is
 * why nearly every step pumps the message loop until its effect shows. The later tests cover the
 * samples folder: the question, both answers, and an editor that closes before the question
 * arrives.
 */
#include "EditorKit.h"

#include "ombrix/Ombrix.h"
#include "ombrix/Settings.h"
#include "ombrix/ui/ForegroundProgress.h"
#include "ombrix/ui/SettingsComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace settings_panel_test
{
using ombrix::Settings::gSettingsOptions;
using ombrix::ui::SettingsComponent;
using Toolbar = ombrix::ui::PluginEditor::Toolbar;

class SettingsPanel : public ombrix_testing::EditorFixture
{
protected:
    // Opens an editor first if there is none, so it can be called again in the same test. The
    // reference is good only as long as the overlay holds this panel.
    SettingsComponent& openSettings()
    {
        if (editor == nullptr)
            openEditor();
        editor->m_pToolbar->m_buttons[Toolbar::SETTINGS]->triggerClick();
        EXPECT_TRUE(testing_support::pumpUntil([this] { return settings() != nullptr; }, 1000));
        return *settings();
    }

    // Null while the overlay is empty or shows something else, which lets callers wait for the
    // panel to appear.
    SettingsComponent* settings() { return dynamic_cast<SettingsComponent*>(editor->m_overlay.m_content); }
    ombrix::ui::Foreground::Message* message()
    {
        return dynamic_cast<ombrix::ui::Foreground::Message*>(editor->m_overlay.m_content);
    }

    /*  Clicks as the user does (the click is posted) and waits until it has been handled:
        its onClick has run, or the button has gone (Ok, Cancel and a question's answers
        delete their panel in their listener, and the button then calls no onClick). */
    static void click(juce::Button& b)
    {
        bool clicked = false;
        // A SafePointer turns null when its component is deleted, so the wait can end without
        // touching a button that has gone.
        juce::Component::SafePointer<juce::Button> button(&b);
        // The button's own handler is kept and called from the wrapper; replacing it outright
        // would leave the click without effect.
        auto const previous = b.onClick;
        b.onClick = [&] {
            clicked = true;
            // Calling an empty std::function throws, and a button need not have a handler.
            if (previous)
                previous();
        };
        b.triggerClick();
        testing_support::pumpUntil([&] { return clicked || button == nullptr; }, 1000);
    }

    /** The rows the panel stores, as they stand. */
    static std::vector<juce::var> rows()
    {
        // Copies of the values, so a list taken earlier can be compared after the table has
        // changed. The loop relies on these options following one another in the enum.
        std::vector<juce::var> values;
        for (int n = ombrix::Settings::ui_midi_input_note_selection; n <= ombrix::Settings::ui_slider_fine_offset; ++n)
            values.push_back(gSettingsOptions[n].value);
        return values;
    }

    // True if no option up to the last slider row has been set by hand; two library options are
    // left out of the check.
    static bool allDefault()
    {
        for (int n = 0; n <= ombrix::Settings::ui_slider_fine_offset; ++n)
            if (n != ombrix::Settings::lib_read_ahead_impl && n != ombrix::Settings::lib_samples_directory
                && !gSettingsOptions[n].isDefault)
                return false;
        return true;
    }

    // An event in the middle of the component, for calling a mouse handler directly. It does not
    // pass through the message loop, so the handler has run when the call returns.
    static juce::MouseEvent eventOn(juce::Component& c, int clicks, juce::ModifierKeys mods = {})
    {
        auto const now = juce::Time::getCurrentTime();
        juce::Point<float> const at((float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, clicks, false);
    }
};

TEST_F(SettingsPanel, OkStoresEveryRowInSinglePrecision)
{
    auto const samplesBefore = gSettingsOptions[ombrix::Settings::lib_samples_directory].value;
    auto& panel = openSettings();
    auto& child = panel.child();
    child.m_sliders[1].setValue(0.03);
    child.m_sliders[3].setValue(0.1);
    child.m_toggles[0].setToggleState(true, juce::dontSendNotification);
    // Names a folder that was never created, to see that Ok passes over it while storing the other
    // rows.
    child.m_samplesDirectory.m_textEditor.setText(workingFolder().getChildFile("missing").getFullPathName());
    click(panel.m_ok);
    ASSERT_TRUE(testing_support::pumpUntil([this] { return !editor->m_overlay.isVisible(); }, 1000));

    using namespace ombrix::Settings;
    EXPECT_EQ((double) gSettingsOptions[ui_slider_sensitivity].value, 3.0);
    // The value goes through a float: 0.03 has no exact form there and comes back as this double.
    // 3.0 and 1.0 are exact and come back unchanged, and they are stored although their sliders
    // were not moved.
    EXPECT_EQ((double) gSettingsOptions[ui_slider_offset].value, 0.029999999329447746);
    EXPECT_EQ((double) gSettingsOptions[ui_slider_fine_sensitivity].value, 1.0);
    EXPECT_EQ((double) gSettingsOptions[ui_slider_fine_offset].value, 0.10000000149011612);
    EXPECT_EQ((int) gSettingsOptions[ui_graph_real_yrange].value, 1);
    EXPECT_EQ((int) gSettingsOptions[ui_midi_input_note_selection].value, 0);
    for (int n = ui_midi_input_note_selection; n <= ui_slider_fine_offset; ++n)
        EXPECT_FALSE(gSettingsOptions[n].isDefault) << gSettingsOptions[n].key; // saved from now on
    // A folder that does not exist is not stored, and nothing is asked.
    EXPECT_EQ(gSettingsOptions[lib_samples_directory].value, samplesBefore);
    // A question would be posted after the panel has closed, so the loop runs a little longer to
    // give it the chance to appear.
    testing_support::pumpMessages(30);
    EXPECT_FALSE(editor->m_overlay.isVisible());
    EXPECT_TRUE(getOptions().getDefaultFile().loadFileAsString().contains("ui::slider_fine_offset"));
}

TEST_F(SettingsPanel, CancelOrAClickAroundStoresNothing)
{
    // Both ways of leaving must have the same result, so they share one body; the second round
    // also shows that the first left nothing behind.
    for (bool cancel : { true, false })
    {
        SCOPED_TRACE(cancel ? "Cancel" : "outside");
        auto const before = rows();
        auto& panel = openSettings();
        // Moves a slider away from its stored value, as an untouched panel would prove nothing.
        panel.child().m_sliders[0].setValue(7.0);
        if (cancel)
            click(panel.m_cancel);
        else
            editor->m_overlay.mouseDown(eventOn(editor->m_overlay, 1));
        ASSERT_TRUE(testing_support::pumpUntil([this] { return !editor->m_overlay.isVisible(); }, 1000));
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(allDefault());
        // The options file is not even created, so no save took place either.
        EXPECT_FALSE(ombrix::Settings::getOptions().getDefaultFile().existsAsFile());
    }
}

TEST_F(SettingsPanel, SlidersResetOnDoubleClick)
{
    auto& child = openSettings().child();
    // In slider order: sensitivity, offset, fine sensitivity, fine offset.
    double const resets[] = { 3.0, 0.03, 1.0, 0.01 };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        auto& slider = child.m_sliders[i];
        // Moved to the end of its range first, so the double click has something to undo.
        slider.setValue(slider.getMaximum());
        slider.mouseDoubleClick(eventOn(slider, 2));
        EXPECT_NEAR(slider.getValue(), resets[i], 1e-9);
    }
}

TEST_F(SettingsPanel, LayoutWithAndWithoutZoom)
{
    auto& panel = openSettings();
    EXPECT_EQ(panel.getWidth(), 640);
    EXPECT_EQ(panel.getHeight(), 480);
    // The right edge of the area inside a margin of 14, which is 626; Ok therefore starts at 459.
    int const innerRight = 14 + (640 - 28);
    EXPECT_EQ(panel.m_ok.getX(), innerRight - 167);
    EXPECT_EQ(panel.m_cancel.getRight(), innerRight);
    EXPECT_EQ(panel.m_ok.getHeight(), 26);
    auto& child = panel.child();
    EXPECT_EQ(child.m_samplesDirectory.getX(), 147); // a caption column of 140
    EXPECT_EQ(child.m_sliders[0].getY(), 7 + 33);
    EXPECT_EQ(child.m_labels[1].getRight(), child.m_sliders[0].getX());
    EXPECT_EQ(child.m_labels[0].getFont().getHeight(), 14.0f);
    EXPECT_EQ(child.m_sliders[0].getTextBoxWidth(), 80);

    auto const image = testing_support::snapshotOf(panel, "ombrix/ui/settings-panel.png");
    EXPECT_EQ(image.getPixelAt(320, 2), ombrix::ui::editorSkin().foreground_background);

    editor->m_overlay.hide();
    // The zoom is changed between two panels and the second is built with it. Everything grows by
    // half: 640 to 960, the font from 14 to 21, the text box from 80 to 120.
    kormi::ui::zsf::setUser(1.5f);
    auto& zoomed = openSettings();
    EXPECT_EQ(zoomed.getWidth(), 960);
    EXPECT_EQ(zoomed.getHeight(), 720);
    EXPECT_EQ(zoomed.child().m_labels[2].getFont().getHeight(), 21.0f);
    EXPECT_EQ(zoomed.child().m_sliders[2].getTextBoxWidth(), 120);
    EXPECT_EQ(zoomed.child().m_sliders[2].getTextBoxHeight(), 30);
}

TEST_F(SettingsPanel, ANewSamplesFolderIsAskedAboutAndMoved)
{
    auto* library = ombrix::lib::instance();
    ASSERT_NE(library, nullptr);
    auto const oldFolder = workingFolder().getChildFile("OldSamples");
    auto const newFolder = workingFolder().getChildFile("NewSamples");
    ASSERT_TRUE(oldFolder.getChildFile("sub").createDirectory());
    ASSERT_TRUE(newFolder.createDirectory());
    // Each file holds its own name as text, so its content tells later where it came from.
    for (auto const* name : { "a.ospl", "b.ospl", "notes.txt", "sub/c.ospl" })
        ASSERT_TRUE(oldFolder.getChildFile(name).replaceWithText(name));
    // The same name with other content in the target folder, to see whether the move replaces it.
    ASSERT_TRUE(newFolder.getChildFile("b.ospl").replaceWithText("older b"));

    // "No" has to come first: it leaves the files where they are, so the second round still has
    // samples to move.
    for (bool yes : { false, true })
    {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Both rounds end with the library on the new folder, so the library and the stored option
        // are set back before the panel reads them.
        library->setSamplesDirectory(oldFolder);
        ombrix::Settings::Manager::setValue(ombrix::Settings::lib_samples_directory, oldFolder.getFullPathName());
        auto& panel = openSettings();
        panel.child().m_samplesDirectory.m_textEditor.setText(newFolder.getFullPathName());
        click(panel.m_ok);
        ASSERT_TRUE(testing_support::pumpUntil([this] { return message() != nullptr; }, 1000));
        EXPECT_EQ(message()->m_title, "Samples Directory Changed");
        EXPECT_EQ(message()->m_text, "Do you wish to move all your samples to the new samples directory?");
        EXPECT_EQ(library->getSamplesDirectory(), oldFolder); // not before the answer

        // Button 0 is Yes and button 1 is No. The click helper copes with the message being
        // deleted by its own button.
        click(message()->m_buttons[yes ? 0 : 1]);
        if (yes)
        {
            // The progress display takes the overlay over from the question, so the test waits for
            // the content to change type before reading its title.
            ASSERT_TRUE(testing_support::pumpUntil(
                [this] {
                    return dynamic_cast<ombrix::ui::Foreground::Progress*>(editor->m_overlay.m_content) != nullptr;
                },
                1000));
            EXPECT_EQ(dynamic_cast<ombrix::ui::Foreground::Progress*>(editor->m_overlay.m_content)->m_title,
                      "Moving Samples");
            ASSERT_TRUE(testing_support::pumpUntil([this] { return !editor->m_overlay.isVisible(); }, 2000));
            EXPECT_FALSE(oldFolder.getChildFile("a.ospl").exists());
            EXPECT_EQ(newFolder.getChildFile("a.ospl").loadFileAsString(), "a.ospl");
            EXPECT_EQ(newFolder.getChildFile("b.ospl").loadFileAsString(), "b.ospl"); // replaced
            EXPECT_TRUE(oldFolder.getChildFile("notes.txt").exists());
            EXPECT_TRUE(oldFolder.getChildFile("sub/c.ospl").exists()); // subfolders stay
        }
        else
        {
            ASSERT_TRUE(testing_support::pumpUntil([this] { return !editor->m_overlay.isVisible(); }, 1000));
            EXPECT_TRUE(oldFolder.getChildFile("a.ospl").exists()); // nothing moved
            EXPECT_EQ(newFolder.getChildFile("b.ospl").loadFileAsString(), "older b");
        }
        // Either answer switches the library to the new folder; the answer decides only about the
        // files.
        EXPECT_EQ(library->getSamplesDirectory(), newFolder);
    }
}

TEST_F(SettingsPanel, APostedQuestionDoesNothingOnceTheEditorIsGone)
{
    auto* library = ombrix::lib::instance();
    auto const newFolder = workingFolder().getChildFile("Elsewhere");
    ASSERT_TRUE(newFolder.createDirectory());
    auto& panel = openSettings();
    panel.child().m_samplesDirectory.m_textEditor.setText(newFolder.getFullPathName());
    // Applied directly instead of through the Ok button, so that the test itself decides when the
    // overlay closes and no message is handled in between.
    panel.child().apply();
    editor->m_overlay.hide(); // the close callback posts the question
    // The order matters: the question is already in the message queue when the editor is
    // destroyed, and it is delivered only by the pump below. A callback that still used the editor
    // would reach freed memory there.
    editor.reset();
    testing_support::pumpMessages(50);
    // Without an answer the library keeps its folder.
    EXPECT_NE(library->getSamplesDirectory(), newFolder);
}
} // namespace settings_panel_test
} // namespace
