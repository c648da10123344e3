/*
 * Renders group headers into off-screen images and reads pixel runs back, comparing the rule
 * pieces with positions computed from the measured title width. It then checks how the header lays
 * out its link and corner, how a host component takes, releases and deletes the child it shows,
 * and how the folder field opens a chooser and applies the answer. The chooser tests pump the
 * message loop between a click and its checks, because both the click and the dialog's answer
 * arrive asynchronously. The zoom multiplier is shared state, so the test that changes it also
 * resets it.
 */
#include "kormi/DirectoryFilter.h"
#include "kormi/ui/ChordLookAndFeel.h"
#include "kormi/ui/ChordsFont.h"
#include "kormi/ui/DirectoryBrowserTextComponent.h"
#include "kormi/ui/HostComponent.h"
#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/uidef.h"
#include "kormi/ui/zsf.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace group_frame_test
{
using kormi::ui::HostComponent;
using kormi::ui::NetGroupComponent;

// Title glyphs are drawn in the same white and can pass this test too, so callers either scan
// beside the title or look only at the first and last run.
bool isRule(juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

/** x ranges on row y where every pixel is rule-white, as (start, width) pairs. */
std::vector<std::pair<int, int>> runsOnRow(juce::Image const& image, int y, int x0, int x1)
{
    // x0 is included and x1 is not. A run is cut at either end of the window, so a rule that goes
    // on past x1 is reported shorter than it is drawn.
    std::vector<std::pair<int, int>> runs;
    for (int x = x0; x < x1;)
    {
        if (!isRule(image.getPixelAt(x, y)))
        {
            ++x;
            continue;
        }
        // The inner loop moves the shared x past the run, which is why the outer loop has no
        // increment of its own.
        int start = x;
        while (x < x1 && isRule(image.getPixelAt(x, y)))
            ++x;
        runs.emplace_back(start, x - start);
    }
    return runs;
}

// A centred header of width w, height 20, title width t (measured): rule pieces
// (0, 10, s, 1) and ((w + t) / 2 + 3, 10, s, 1) with s = w / 2 - 3 - t / 2, relative to the
// area's origin wherever the area lies.
TEST(HeaderDrawing, CentredRulePiecesBesideTheTitle)
{
    struct Case
    {
        juce::Rectangle<int> area;
        char const* title;
    };
    // The areas with a non-zero origin catch drawing code that forgets to add the area's x or y.
    // Widths are even, so both halves of the rule come out equally long.
    Case const table[] = {
        { { 0, 0, 200, 20 }, "Audio" },
        { { 0, 0, 300, 20 }, "MIDI input devices" },
        { { 37, 23, 200, 20 }, "Audio" },
        { { 11, 40, 260, 20 }, "Plug-ins" },
    };
    for (auto const& c : table)
    {
        juce::Image image(juce::Image::ARGB, 320, 80, true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colours::black);
            NetGroupComponent::paint(g, c.area, c.title, juce::Justification::centred, juce::Colours::white, 15.0f,
                                     true, false);
        }
        int const w = c.area.getWidth(), x = c.area.getX(), y = c.area.getY();
        int const t = (int) std::ceil(juce::Font(15.0f, juce::Font::bold).getStringWidthFloat(c.title));
        // Integer division matters here. For w = 200 and a measured t = 41, s is 100 - 3 - 20 = 77
        // and the right piece starts at 241 / 2 + 3 = 123, so it ends exactly at 200.
        int const s = w / 2 - 3 - t / 2;
        auto const row = y + 10;
        // The scan stops 2 px after the expected end, still inside the 3 px gap before the title.
        // A rule drawn too long shows up as a longer run, while the glyphs stay out of range.
        auto const left = runsOnRow(image, row, 0, x + s + 2);
        ASSERT_FALSE(left.empty()) << c.title;
        EXPECT_EQ(left.front(), std::make_pair(x, s)) << c.title << " at " << x;
        // Starts 2 px before the expected piece, so a rule that begins too early is noticed. The
        // last run is compared because the edge of a glyph could still add a run before it.
        auto const right = runsOnRow(image, row, x + (w + t) / 2 + 1, 320);
        ASSERT_FALSE(right.empty()) << c.title;
        EXPECT_EQ(right.back(), std::make_pair(x + (w + t) / 2 + 3, s)) << c.title << " at " << x;
        // One pixel high.
        EXPECT_TRUE(runsOnRow(image, row - 1, x, x + s).empty());
        EXPECT_TRUE(runsOnRow(image, row + 1, x, x + s).empty());
    }
}

TEST(HeaderDrawing, LeftRuleNoLineAndOtherJustifications)
{
    // Fills with black first, so that each bright pixel found later comes from the paint call.
    auto const render = [](juce::Rectangle<int> area, juce::String const& title, juce::Justification j, bool noLine) {
        juce::Image image(juce::Image::ARGB, 300, 60, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        NetGroupComponent::paint(g, area, title, j, juce::Colours::white, 15.0f, true, noLine);
        return image;
    };
    juce::Font const font(15.0f, juce::Font::bold);
    // With left justification the rule's height depends on the font's ascent and not on the area's
    // height, unlike the fixed middle row of the centred header.
    int const ruleY = (int) (font.getAscent() - 4.0f);

    // An empty title: one continuous rule in two pieces meeting at c + 14 = 19.
    auto const empty = render({ 0, 0, 200, 20 }, {}, juce::Justification::left, false);
    // The two pieces touch without a gap, so the scan sees a single run of 200 px. A gap or a
    // missing piece would split or shorten it.
    EXPECT_EQ(runsOnRow(empty, ruleY, 0, 300), (std::vector<std::pair<int, int>> { { 0, 200 } }));

    // A title set into the rule, 4 px of padding each side, box from 19.
    int const tw = (int) std::ceil(font.getStringWidthFloat("Folders")) + 8;
    auto const titled = render({ 0, 0, 200, 20 }, "Folders", juce::Justification::left, false);
    auto const runs = runsOnRow(titled, ruleY, 0, 300);
    // At least two runs, not exactly two, because strokes of the title that cross this row can add
    // runs between the rule pieces.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs.front(), std::make_pair(0, 19));
    // If the title measures 51 px, tw is 59, the right piece starts at 78 and is 200 - 78 = 122 px
    // long, reaching the area's right edge.
    EXPECT_EQ(runs.back(), std::make_pair(19 + tw, 200 - 19 - tw));

    // The same pieces at an offset origin, shifted.
    auto const offset = render({ 50, 30, 200, 20 }, "Folders", juce::Justification::left, false);
    auto const shifted = runsOnRow(offset, ruleY + 30, 0, 300);
    ASSERT_GE(shifted.size(), 2u);
    EXPECT_EQ(shifted.front(), std::make_pair(50, 19));
    EXPECT_EQ(shifted.back(), std::make_pair(50 + 19 + tw, 200 - 19 - tw));

    // No line: only the title.
    auto const noLine = render({ 0, 0, 200, 20 }, "Folders", juce::Justification::left, true);
    EXPECT_TRUE(runsOnRow(noLine, ruleY, 0, 19).empty());
    // Counting over the whole image shows that the title itself is still drawn when the rule is
    // suppressed.
    EXPECT_GT(testing_support::countWhere(noLine, noLine.getBounds(), isRule), 10);

    // Any other justification draws nothing.
    auto const right = render({ 0, 0, 200, 20 }, "Folders", juce::Justification::right, false);
    // The brightness limit is far lower than that of isRule, so even faint antialiased pixels
    // would count as drawing.
    EXPECT_EQ(
        testing_support::countWhere(right, right.getBounds(), [](juce::Colour c) { return c.getBrightness() > 0.1f; }),
        0);
}

TEST(NetGroupComponent, LinkAndCornerAtTheRightEnd)
{
    NetGroupComponent header;
    header.m_title = "Working directories";
    header.m_link.setButtonText("Reset");
    header.m_link.setVisible(true);
    header.m_pCorner = std::make_unique<juce::Component>();
    // Link text, visibility and corner are set before the size, because the resize is what lays
    // them out. Nothing here adds the corner as a child, so the parent check below shows that the
    // header does it.
    header.setSize(300, 20);
    int const L = (int) std::ceil(juce::Font(15.0f).getStringWidthFloat("Reset"));
    // The link starts 6 px above the header and is 26 px high, so its bottom meets the header's at
    // 20. With L = 36 it spans x 257 to 300.
    EXPECT_EQ(header.m_link.getBounds(), juce::Rectangle<int>(300 - 7 - L, -6, 7 + L, 26));
    EXPECT_EQ(header.m_pCorner->getBounds(), juce::Rectangle<int>(273, 0, 20, 20)) << "a square 7 px from the right";
    EXPECT_EQ(header.m_pCorner->getParentComponent(), &header);
    EXPECT_TRUE(header.m_link.m_font.isUnderlined());

    // The rule stops short of link and corner.
    header.m_justification = juce::Justification::centred;
    auto const image = testing_support::snapshotOn(header, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                                   "kormi/ui/header-link-corner.png");
    auto const rule = testing_support::boundsWhere(image, { 0, 10, 300, 1 }, isRule);
    // Link and corner each take their own width plus 12 px from the rule's area. With L = 36 that
    // leaves 300 - 48 - 32 = 220 px.
    int const areaWidth = 300 - (12 + L) - (12 + 20);
    EXPECT_EQ(rule.getX(), 0);
    EXPECT_LE(rule.getRight(), areaWidth);
}

// Under the UI zoom factor m the header's font, link pad and end pad and the folder
// field's gap grow with m.
TEST(NetGroupComponent, SizesFollowTheZoomFactor)
{
    // The multiplier must be set before the components are sized, since their layout reads it.
    // This test uses EXPECT checks, which do not return early, so the reset at the end is reached
    // even after a failure.
    kormi::ui::zsf::m_multiplier = 2.0f;
    NetGroupComponent header;
    header.m_link.setButtonText("Reset");
    header.m_link.setVisible(true);
    header.setSize(300, 20);
    int const L = (int) std::ceil(juce::Font(30.0f).getStringWidthFloat("Reset"));
    // The 7 px pad doubles to 14 and the text is measured at 30 instead of 15, but the 6 px
    // overhang and the height of 26 stay as they are.
    EXPECT_EQ(header.m_link.getBounds(), juce::Rectangle<int>(300 - 14 - L, -6, 14 + L, 26));
    EXPECT_EQ(header.m_link.m_font.getHeight(), 30.0f);

    kormi::ui::DirectoryBrowserTextComponent field;
    field.setSize(300, 24);
    EXPECT_EQ(field.m_browse.getBounds(), juce::Rectangle<int>(276, 0, 24, 24));
    // Only the gap grows, from 7 to 14, which leaves the editor 262 px. The button remains a
    // square of the field's height.
    EXPECT_EQ(field.m_textEditor.getWidth(), 300 - 14 - 24);
    // Later tests in the same process expect sizes without a zoom factor.
    kormi::ui::zsf::m_multiplier.reset();
}

TEST(HostComponent, AttachMovesEmptiesAndOwns)
{
    HostComponent a, b;
    a.setSize(100, 50);
    b.setSize(80, 40);
    juce::Component page;

    a.attach(&page);
    EXPECT_EQ(a.m_pHosted, &page);
    EXPECT_EQ(page.getParentComponent(), &a);
    EXPECT_EQ(page.getBounds(), a.getLocalBounds());
    EXPECT_TRUE(page.isVisible());

    a.attach(&page); // again: still there, visible, filling
    EXPECT_EQ(a.m_pHosted, &page);
    EXPECT_EQ(a.getNumChildComponents(), 1);

    // The page goes to B without a detach call on A. A has to notice the loss of its child by
    // itself and drop its pointer.
    b.attach(&page);
    EXPECT_EQ(a.m_pHosted, nullptr) << "moving to B empties A";
    EXPECT_EQ(a.getNumChildComponents(), 0);
    EXPECT_EQ(b.m_pHosted, &page);
    EXPECT_EQ(page.getBounds(), b.getLocalBounds());

    b.attach(nullptr);
    EXPECT_EQ(b.m_pHosted, nullptr);
    EXPECT_EQ(b.getNumChildComponents(), 0);
    EXPECT_EQ(page.getParentComponent(), nullptr) << "removed, not deleted";

    // Reports its own destruction through a flag that must outlive it, so the flags are declared
    // outside the block that holds the owning host.
    struct Watched : juce::Component
    {
        bool* deleted;
        explicit Watched(bool* d) : deleted(d) {}
        ~Watched() override { *deleted = true; }
    };
    bool firstDeleted = false, secondDeleted = false;
    {
        HostComponent owner;
        owner.attach(new Watched(&firstDeleted), true);
        owner.attach(new Watched(&secondDeleted), true);
        EXPECT_TRUE(firstDeleted) << "an owned child goes when replaced";
        EXPECT_FALSE(secondDeleted);
        // Moved to an unowning host, then back: ownership follows the last attach.
        auto* second = owner.m_pHosted.getComponent();
        // The plain attach takes the component over without owning it, and the first host must
        // give up its claim. Otherwise the component would be deleted while it is shown elsewhere.
        a.attach(second);
        owner.attach(second, true);
    }
    EXPECT_TRUE(secondDeleted) << "and with its host";

    // A shown component that its owner deletes, or moves without the host, is forgotten.
    auto* borrowed = new juce::Component();
    a.attach(borrowed);
    // The host was attached without ownership, so the test deletes the component. The host's
    // pointer must then read as null, or the resize that follows would touch a deleted object.
    delete borrowed;
    EXPECT_EQ(a.m_pHosted, nullptr);
    a.setSize(120, 60); // lays nothing out
    juce::Component elsewhere;
    a.attach(&page);
    elsewhere.addChildComponent(page);
    // The page got 120 x 60 when it was attached and kept it on moving to its new parent. If the
    // host still laid it out, this resize would make it 100 x 50.
    a.setSize(100, 50);
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(0, 0, 120, 60)) << "no longer laid out by the host";
}

TEST(DirectoryBrowserTextComponent, ChooserOpensOnTheFolderAndKeepsTextOnCancel)
{
    testing_support::TempHome home;
    auto const folder = home.folder().getChildFile("Library");
    folder.createDirectory();

    kormi::ui::DirectoryBrowserTextComponent field;
    field.setSize(300, 24);
    // The editor gets what the button and the gap leave: 300 - 24 - 7 = 269.
    EXPECT_EQ(field.m_textEditor.getBounds(), juce::Rectangle<int>(0, 0, 269, 24));
    EXPECT_EQ(field.m_browse.getBounds(), juce::Rectangle<int>(276, 0, 24, 24));
    EXPECT_TRUE(field.m_textEditor.isReadOnly());
    EXPECT_EQ(field.m_browse.getButtonText(), "...");

    juce::File opened;
    juce::String filterName;
    // Both flags start as the opposite of what is expected, so a hook that never asks the filter
    // fails the test.
    bool acceptsFiles = true, acceptsFolders = false;
    kormi::ui::DirectoryBrowserTextComponent::ChosenCallback pending;
    // Stands in for the dialog. The filter is questioned inside the call because it is only passed
    // by reference, while the answer callback is kept so that the test can reply later.
    field.m_openChooser = [&](juce::File const& initial, juce::FileFilter const& filter, auto onChosen) {
        opened = initial;
        filterName = filter.getDescription();
        acceptsFiles = filter.isFileSuitable(folder.getChildFile("a.wav"));
        acceptsFolders = filter.isDirectorySuitable(folder);
        pending = std::move(onChosen);
    };
    int changes = 0;
    field.m_textEditor.onTextChange = [&] { ++changes; };

    field.m_textEditor.setText(folder.getFullPathName(), false);
    // triggerClick posts the click to the message loop instead of running it, hence the wait for
    // the hook.
    field.m_browse.triggerClick();
    testing_support::pumpUntil([&] { return pending != nullptr; }, 1000);
    ASSERT_TRUE(pending);
    EXPECT_EQ(opened, folder);
    EXPECT_EQ(filterName, "Directory filter");
    EXPECT_FALSE(acceptsFiles);
    EXPECT_TRUE(acceptsFolders);
    // An empty File means that the user cancelled, and the text must stay as it was.
    pending(juce::File());
    EXPECT_EQ(field.m_textEditor.getText(), folder.getFullPathName()) << "cancelled";

    // Without clearing the old callback the next wait would end at once, before the second click
    // has been handled.
    pending = nullptr;
    field.m_browse.triggerClick();
    testing_support::pumpUntil([&] { return pending != nullptr; }, 1000);
    ASSERT_TRUE(pending);
    auto const chosen = folder.getChildFile("Styles");
    pending(chosen);
    EXPECT_EQ(field.m_textEditor.getText(), chosen.getFullPathName());
    // Change notices go through the message loop, so they are delivered before the count is read.
    testing_support::pumpMessages(20);
    EXPECT_GE(changes, 1);

    // A relative or empty text opens at the default place instead of asserting.
    for (auto const* text : { "", "Styles/mine" })
    {
        field.m_textEditor.setText(text, false);
        pending = nullptr;
        field.m_browse.triggerClick();
        testing_support::pumpUntil([&] { return pending != nullptr; }, 1000);
        EXPECT_EQ(opened, juce::File()) << text;
    }
}

// Searches depth first, starting with c itself, and returns the first match or null. The dialog
// nests its browser at a depth the test does not want to depend on.
juce::FileBrowserComponent* findBrowser(juce::Component& c)
{
    if (auto* b = dynamic_cast<juce::FileBrowserComponent*>(&c))
        return b;
    for (auto* child : c.getChildren())
        if (auto* b = findBrowser(*child))
            return b;
    return nullptr;
}

// The toolkit's own dialog, opened without a hook: modal, but the click returns at once.
TEST(DirectoryBrowserTextComponent, FolderDialogOpensOnTheFolderAndAnswersLater)
{
    testing_support::withDesktopWindows([] {
        testing_support::TempHome home;
        auto const folder = home.folder().getChildFile("Library");
        folder.createDirectory();
        // The file exists on disk, so that it is turned down for being a file and not for being
        // absent.
        folder.getChildFile("notes.txt").replaceWithText("not a folder");
        kormi::ui::DirectoryBrowserTextComponent field;
        field.setSize(300, 24);
        field.m_textEditor.setText(folder.getFullPathName(), false);

        // Clicks, then waits up to 3 seconds for the topmost modal component to be a chooser
        // dialog. The result is null on timeout, so callers must check it.
        auto const open = [&]() -> juce::FileChooserDialogBox* {
            field.m_browse.triggerClick();
            juce::FileChooserDialogBox* box = nullptr;
            testing_support::pumpUntil(
                [&] {
                    box = dynamic_cast<juce::FileChooserDialogBox*>(
                        juce::ModalComponentManager::getInstance()->getModalComponent(0));
                    return box != nullptr;
                },
                3000);
            return box;
        };
        auto const noModal = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; };

        auto* box = open();
        // A failed ASSERT returns from the enclosing function, here the lambda, which therefore
        // has to return void.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getName(), "Select Directory");
        EXPECT_EQ(box->getBackgroundColour(), kormi::ui::Constants::Color::BACKGROUND_WINDOW);
        EXPECT_EQ(box->getWidth(), 600);
        auto* browser = findBrowser(*box);
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->getRoot(), folder);
        EXPECT_FALSE(browser->isFileSuitable(folder.getChildFile("notes.txt")));
        // The answer comes asynchronously, after the dialog has left the modal stack.
        box->exitModalState(0);
        ASSERT_TRUE(testing_support::pumpUntil(noModal, 2000));
        // An unchanged text cannot be waited for, so a fixed time is pumped to give a wrong answer
        // the chance to arrive.
        testing_support::pumpMessages(100);
        EXPECT_EQ(field.m_textEditor.getText(), folder.getFullPathName()) << "cancelled";

        auto const sub = folder.getChildFile("Styles");
        sub.createDirectory();
        field.m_textEditor.setText(sub.getFullPathName(), false);
        box = open();
        ASSERT_NE(box, nullptr);
        // The dialog already stands on Styles. Putting the parent's path back into the field makes
        // the answer visible; otherwise the wait below would succeed before any answer came.
        field.m_textEditor.setText(folder.getFullPathName(), false);
        box->exitModalState(1);
        EXPECT_TRUE(
            testing_support::pumpUntil([&] { return field.m_textEditor.getText() == sub.getFullPathName(); }, 2000))
            << "the chosen folder";
        EXPECT_TRUE(noModal());
    });
}

TEST(ChordLookAndFeel, ChordFontForMenusAndCombos)
{
    auto& lnf = kormi::ui::ChordLookAndFeel::get();
    // Repeated calls must hand out the same object, not a fresh look-and-feel each time.
    EXPECT_EQ(&lnf, &kormi::ui::ChordLookAndFeel::get());
    juce::ComboBox combo;
    for (auto const& font : { lnf.getPopupMenuFont(), lnf.getComboBoxFont(combo) })
    {
        EXPECT_EQ(font.getHeight(), 16.0f);
        EXPECT_EQ(font.getTypefaceName(), "Chords");
    }
    EXPECT_EQ(lnf.findColour(juce::PopupMenu::backgroundColourId), kormi::ui::Constants::Color::BACKGROUND_MENU);
    EXPECT_EQ(lnf.findColour(juce::ComboBox::backgroundColourId), kormi::ui::Constants::Color::BACKGROUND_COMBO);
}
} // namespace group_frame_test
} // namespace
