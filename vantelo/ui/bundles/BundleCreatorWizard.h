#pragma once

#include "kormi/ui/FileTreeItem.h"
#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/Panel.h"
#include "kormi/ui/WizardWindow.h"
#include "vantelo/bundles/BundleCreator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantelo::ui
{
class AudioLoopTreeComponent;

/*  "Bundle Wizard": four pages (Intro, resources to pick, the bundle's name, id and
    output folder, the review of what the bundle will hold) over one Bundle::Creator,
    which keeps the selection, prepares the entries and writes the file at Finish. The
    wizard window owns the wizard and deletes it when it closes. Messages are non-
    blocking boxes; the question before an existing bundle file is replaced blocks.
    Message thread only.
*/
class BundleCreatorWizard : public kormi::ui::WizardWindow::Impl
{
public:
    class IntroPage;
    class SelectResourcesPage;
    class InputPage;
    class ReviewPage;

    BundleCreatorWizard();
    ~BundleCreatorWizard() override;

    char const* wizardGetName() const override { return "Bundle Wizard"; }
    int wizardGetWidth() const override { return 640; }
    int wizardGetHeight() const override { return 480; }
    juce::Component* wizardGetComponent(int page) override;
    bool wizardCanNext(int page) override;
    bool wizardFinish() override;
    int wizardHelpHeight(int page) const override { return page == 0 ? 140 : 64; }
    void wizardGetHelp(int page, juce::String& title, juce::String& text) override;

    /** A box with an OK button, 400 x 250, shown without blocking. */
    static void message(juce::String const& title, juce::String const& text);

    Bundle::Creator m_creator;
    std::unique_ptr<IntroPage> m_intro;
    std::unique_ptr<SelectResourcesPage> m_select;
    std::unique_ptr<InputPage> m_input;
    std::unique_ptr<ReviewPage> m_review;
};

class BundleCreatorWizard::IntroPage : public juce::Component
{
public:
    IntroPage();
    void resized() override;

    juce::ToggleButton m_create { "Create New Bundle" };
    juce::Label m_text;
};

/*  The local resource folders (left) and the selection (right). Files move into the
    selection by a drag from the left or a double click, out of it by a drag to the left
    or Delete/Backspace on the right; a folder stands for every file of its kind's
    extensions below it.
*/
class BundleCreatorWizard::SelectResourcesPage : public juce::Component, public juce::FileBrowserListener
{
public:
    class TreeContainer;
    class RootItem;
    class VirtualFileTreeItem;
    class PluginItem;
    class SamplerItem;

    explicit SelectResourcesPage(Bundle::Creator* creator);
    ~SelectResourcesPage() override;
    void resized() override;

    void selectionChanged() override {}
    void fileClicked(juce::File const&, juce::MouseEvent const&) override {}
    void fileDoubleClicked(juce::File const& file) override;
    void browserRootChanged(juce::File const&) override {}

    /** Rebuilds the selection's tree, keeping which folders are open. */
    void refreshTargetTree();

    Bundle::Creator* m_pCreator;
    std::unique_ptr<TreeContainer> m_local;
    std::unique_ptr<TreeContainer> m_bundle;
    kormi::ui::Panel m_localPanel;
    kormi::ui::Panel m_bundlePanel;
};

class BundleCreatorWizard::SelectResourcesPage::TreeContainer : public juce::Component,
                                                                public juce::DragAndDropContainer,
                                                                public juce::DragAndDropTarget
{
public:
    /** Drops go to the container around the tree. */
    class TreeView : public juce::TreeView
    {
    public:
        bool isInterestedInDragSource(SourceDetails const&) override { return false; }
    };

    explicit TreeContainer(SelectResourcesPage* page);
    ~TreeContainer() override;
    void resized() override;
    bool keyPressed(juce::KeyPress const& key) override;

    bool isInterestedInDragSource(SourceDetails const&) override { return true; }
    void itemDropped(SourceDetails const& details) override;

    /** A row's drag image: the browsers' resource form, "(Multiple Resources)" while
        more than one row of this tree is selected. */
    juce::Image getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot);
    /** Replaces the tree's row snapshot with that image once a drag from this tree starts. */
    void dragOperationStarted(SourceDetails const& details) override;

    /** Adds the local tree's selected items to the selection, or removes the bundle tree's. */
    void addOrRemoveFromSelection(bool add);

    SelectResourcesPage* m_pPage;
    TreeView m_tree;
};

/*  The hidden root of the three trees: mode 0 the local folders of the ten kinds, 1 the
    selection, 2 the prepared bundle with its sampler files, SoundFonts and plug-ins.
*/
class BundleCreatorWizard::SelectResourcesPage::RootItem : public juce::TreeViewItem
{
public:
    enum Mode
    {
        Local = 0,
        Selection = 1,
        Review = 2
    };

    RootItem(Bundle::Creator* creator, juce::FileBrowserListener* listener, int mode);
    ~RootItem() override;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "_root"; }
    void paintItem(juce::Graphics&, int, int) override {}
    void itemOpennessChanged(bool isNowOpen) override;

    /** The file filter of a kind: its browser's, else one of the root's own. */
    kormi::ui::FileTreeItem::Filter const* filterOf(Resource::Type type);

    Bundle::Creator* m_pCreator;
    juce::FileBrowserListener* m_pListener;
    int m_mode;
    std::unique_ptr<AudioLoopTreeComponent> m_loops;
    std::vector<std::unique_ptr<kormi::ui::FileTreeItem::Filter>> m_ownFilters;
};

/** A folder or file whose children come from a selection set, not from the disk. */
class BundleCreatorWizard::SelectResourcesPage::VirtualFileTreeItem : public kormi::ui::FileTreeItem
{
public:
    VirtualFileTreeItem(juce::File const& file, Filter const* filter, Bundle::Creator::FileSet const* set,
                        juce::String const& name);
    bool mightContainSubItems() override;
    void itemOpennessChanged(bool isNowOpen) override;

    Bundle::Creator::FileSet const* m_pSet;
};

/** The review tree's plug-in rows: kinds 0 root, 1 instruments, 2 insert effects, 5/6 a
    format, 13/14 one plug-in ("uid: name (count)"). */
class BundleCreatorWizard::SelectResourcesPage::PluginItem : public juce::TreeViewItem
{
public:
    PluginItem(Bundle::Creator* creator, int kind, juce::String text);
    bool mightContainSubItems() override;
    juce::String getUniqueName() const override { return m_text; }
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;

    Bundle::Creator* m_pCreator;
    int m_kind;
    juce::String m_text;
};

/** The review tree's sampler and SoundFont rows: kinds 0 sampler, 1 maps, 4 samples,
    16 SoundFonts, and the leaves 2, 8, 32. */
class BundleCreatorWizard::SelectResourcesPage::SamplerItem : public juce::TreeViewItem
{
public:
    SamplerItem(Bundle::Creator* creator, int kind, juce::String text);
    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;

    Bundle::Creator* m_pCreator;
    int m_kind;
    juce::String m_text;
};

class BundleCreatorWizard::InputPage : public juce::Component
{
public:
    InputPage();
    void resized() override;

    kormi::ui::NetGroupComponent m_group;
    juce::TextEditor m_name;
    juce::TextEditor m_id;
    juce::TextEditor m_output;
    juce::Label m_nameLabel { {}, "Display Name:" };
    juce::Label m_idLabel { {}, "Unique Id:" };
    juce::Label m_outputLabel { {}, "Output Directory:" };
    juce::TextButton m_browse { "..." };
    std::unique_ptr<juce::FileChooser> m_chooser;
};

class BundleCreatorWizard::ReviewPage : public juce::Component
{
public:
    explicit ReviewPage(Bundle::Creator* creator);
    void resized() override;
    /** A new review tree of what the last preparation left. */
    void createTree();
    juce::TreeView* tree() const { return dynamic_cast<juce::TreeView*>(m_panel.m_pChild); }

    Bundle::Creator* m_pCreator;
    kormi::ui::Panel m_panel { "Bundle Resources", nullptr, false };
};
} // namespace vantelo::ui
