/*
 * Drives a four-page wizard that lets the user pick resource files, resolves what they depend on,
 * takes a name, id and output folder, and builds one bundle file. All pages work on the same
 * Bundle::Creator: the selection page fills its m_selected sets, the step after it runs prepare(),
 * the input step stores the name, id and folder, and wizardFinish() calls build(). The review tree
 * is made only when the input step succeeds, so it shows what the last preparation left in the
 * creator. Tree rows read the creator's sets through pointers and make their children on opening,
 * so the creator must outlive them.
 */
#include "vantelo/ui/bundles/BundleCreatorWizard.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/svg.h"
#include "kormi/ui/uidef.h"
#include "kormi/IProgress.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/AudioLoopTreeComponent.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

namespace vantelo::ui
{
namespace
{
namespace bundle_wizard
{
using Page = BundleCreatorWizard::SelectResourcesPage;

constexpr int kMargin = 7;
constexpr int kRowHeight = 26;
constexpr int kLabelWidth = 120;
constexpr int kFolderTextX = 32;

/** The kinds of the trees, in their order. */
constexpr Resource::Type kKinds[] = { Resource::Style,  Resource::Pad,     Resource::AudioLoop, Resource::Preset,
                                      Resource::Bank,   Resource::Program, Resource::Song,      Resource::Audio,
                                      Resource::Lyrics, Resource::Pattern };

/** The filter of a kind without a browser here: its extensions, the icon set's folder and file icons. */
class KindFilter : public FileTreeComponentBase::Filter
{
public:
    explicit KindFilter(Resource::Type type) : Filter(Resource::toString(type))
    {
        setUp(juce::Colours::lightgrey, AudioTreeComponent::ICON, type);
    }
    FileTreeComponentBase* parent() const override { return nullptr; }
};

/** The icon set's folder, drawn at the left of rows that hold other rows. */
juce::Drawable const* folderIcon()
{
    // Built once, on the first call, and shared by all rows afterwards. The result may be null,
    // which is why paintRow tests it before drawing.
    static auto const icon =
        kormi::ui::SVG::createTinted(kormi::ui::SVG::FOLDER, kormi::ui::Constants::Color::STD_OUTLINE);
    return icon.get();
}

// Draws one text row for the plug-in and sampler trees. With folder set, a row 26 high gets an
// icon of 22 by 22 at x 2, and the text moves from x 0 to 32 so that it clears the icon.
void paintRow(juce::Graphics& g, int width, int height, juce::String const& text, bool folder)
{
    int x = 0;
    if (folder)
    {
        if (auto const* icon = folderIcon())
            icon->drawWithin(g, juce::Rectangle<float>(2.0f, 2.0f, (float) height - 4.0f, (float) height - 4.0f),
                             juce::RectanglePlacement::centred, 1.0f);
        x = kFolderTextX;
    }
    g.setColour(juce::Colours::white);
    g.setFont((float) height * 0.7f);
    g.drawText(text, x, 0, juce::jmax(0, width - x), height, juce::Justification::centredLeft, false);
}

// Comparator in the form TreeViewItem::sortSubItems expects. It forwards to the order of
// FileTreeItem, so virtual rows sort like rows of real files.
struct ChildOrder
{
    static int compareElements(juce::TreeViewItem* a, juce::TreeViewItem* b)
    {
        return kormi::ui::FileTreeItem::compareElements(a, b);
    }
};

/** Items fill their rows when opened and drop them when closed: true when the rows are to be made now. */
bool shouldFill(juce::TreeViewItem& item, bool isNowOpen)
{
    if (!isNowOpen)
    {
        item.clearSubItems();
        return false;
    }
    // Rows that are already there must not be added a second time when the item is told again that
    // it is open.
    return item.getNumSubItems() == 0;
}

// The caption of a plug-in row. A uniqueId of 0 counts as not set and the older id is shown
// instead: uniqueId 0, deprecatedUid 1234, name "Piano" and count 3 give "1234: Piano (3)".
juce::String pluginText(juce::PluginDescription const& d, int count)
{
    auto const id = d.uniqueId != 0 ? d.uniqueId : d.deprecatedUid;
    return juce::String(id) + ": " + d.name + " (" + juce::String(count) + ")";
}
} // namespace bundle_wizard
} // namespace

using namespace bundle_wizard;

//==============================================================================

BundleCreatorWizard::BundleCreatorWizard()
    : m_intro(std::make_unique<IntroPage>()), m_select(std::make_unique<SelectResourcesPage>(&m_creator)),
      m_input(std::make_unique<InputPage>()), m_review(std::make_unique<ReviewPage>(&m_creator))
{
    m_input->m_id.setText(m_creator.m_id, false);
}

// Pages go before the creator's life ends, last page first, because the selection and review pages
// and their tree rows hold plain pointers to m_creator.
BundleCreatorWizard::~BundleCreatorWizard()
{
    m_review.reset();
    m_input.reset();
    m_select.reset();
    m_intro.reset();
}

void BundleCreatorWizard::message(juce::String const& title, juce::String const& text)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
    kormi::ui::MsgBox::show(title, text, options, nullptr);
}

juce::Component* BundleCreatorWizard::wizardGetComponent(int page)
{
    switch (page)
    {
        case 0: return m_intro.get();
        case 1: return m_select.get();
        case 2: return m_input.get();
        case 3: return m_review.get();
        default: return nullptr;
    }
}

// Pages are told apart by component, not by number. A page number outside 0 to 3 leaves title and
// text as the caller passed them.
void BundleCreatorWizard::wizardGetHelp(int page, juce::String& title, juce::String& text)
{
    auto const* component = wizardGetComponent(page);
    if (component == nullptr)
        return;
    if (component == m_intro.get())
    {
        title = "Welcome to Bundle Wizard";
        text =
            "This wizard will guide you through the creation of a Vantelo bundle which is a compressed file that "
            "contains partial Vantelo resources (e.g. styles, audio loops, presets, etc). You can create a bundle in "
            "order to share resources with other Vantelo users.";
    }
    else if (component == m_select.get())
    {
        title = "Bundle Resources";
        text = "Select resources from your local directories to be included in the bundle.\n"
               "Dependant resources will automatically be added by this Wizard later. ";
    }
    else if (component == m_input.get())
    {
        title = "Bundle Information";
        text = "Describe the bundle attributes.";
    }
    else if (component == m_review.get())
    {
        title = "Review";
        text = "Please review the bundle final hierarchy after resources and plug-ins dependencies have been added and "
               "select\n\"Finish\" to create your bundle.";
    }
}

// Does the work of leaving a page, not just a check: each branch passes the page's result to the
// next one. False refuses the step, and the user has then been told why by a message.
bool BundleCreatorWizard::wizardCanNext(int page)
{
    auto const* component = wizardGetComponent(page);
    if (component == m_intro.get())
    {
        // Runs each time the intro page is left, so going back to it and forward again puts the
        // creator's id and the saved output folder back into the fields. The name is left as
        // typed.
        m_input->m_id.setText(m_creator.m_id, false);
        m_input->m_id.setReadOnly(false);
        m_input->m_name.setReadOnly(false);
        m_input->m_output.setText(Settings::getString(Settings::Id::bundles_library), false);
        return true;
    }
    if (component == m_select.get())
    {
        juce::String error;
        // The lambda writes to a local by reference and error is read straight afterwards, so this
        // relies on run() returning only when the work has ended.
        IShowProgressAsync::run("Preparing Resources...", true, [this, &error](IProgress* progress) {
            auto const result = m_creator.prepare(progress);
            error = result.failed() ? result.getErrorMessage() : juce::String();
        });
        // The progress object is only lent for the run, so the creator must not keep a pointer to
        // it for later steps.
        m_creator.m_progress = nullptr;
        if (error.isEmpty())
            return true;
        message("Bundle Preparation Failed", error);
        return false;
    }
    if (component == m_input.get())
    {
        auto const name = m_input->m_name.getText();
        auto const output = m_input->m_output.getText();
        if (name.isEmpty())
        {
            message("Error", "Display Name field is empty");
            return false;
        }
        if (output.isEmpty())
        {
            message("Error", "Output directory field is empty");
            return false;
        }
        m_creator.m_name = name;
        // An emptied id field does not clear the id: the creator keeps the one it had.
        if (auto const id = m_input->m_id.getText(); id.isNotEmpty())
            m_creator.m_id = id;
        // getChildFile returns an absolute path unchanged, so the working directory matters only
        // when the text is a relative path.
        m_creator.m_outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile(output);
        // Made here rather than with the page, since the dependencies exist only after prepare()
        // and may differ on each pass through the wizard.
        m_review->createTree();
        // Saves the text of the field for the intro step to read next time. Without a settings
        // manager the wizard goes on and the folder is just not remembered.
        if (auto* settings = Settings::Manager::instance())
            settings->setValue(Settings::Id::bundles_library, output);
        return true;
    }
    return true;
}

// Builds the bundle from what the input step stored: the target path needs m_outputFolder and the
// values behind bundleFileName(), so wizardCanNext must have accepted that page first. True is
// returned only after a successful build.
bool BundleCreatorWizard::wizardFinish()
{
    // The file the creator will write: replaced only when the performer agrees.
    auto const target = m_creator.m_outputFolder.getChildFile(m_creator.bundleFileName());
    if (target.exists())
    {
        // Only answer 1 goes on. No, Cancel or any other result returns before build() is called,
        // so the existing file is untouched.
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::MEDIUM;
        options.caption1 = "Yes";
        options.caption2 = "No";
        // Asked through the window the pages are shown in (the last page is in front).
        if (ViewServices::of(m_review.get())
                .ask("Bundle Exists", target.getFileName() + " already exists.\n\nReplace it?", options)
            != 1)
            return false;
        // Passes the answer just given on to the creator, so that it can replace the file without
        // a second question.
        m_creator.m_confirmReplace = [](juce::File const&) { return true; };
    }
    juce::String error;
    IShowProgressAsync::run("Creating Bundle...", true,
                            [this, &error](IProgress* progress) { error = m_creator.build(progress); });
    // The consent holds for this one build. If it stayed set, a later try with another name or
    // folder could replace a file nobody was asked about.
    m_creator.m_confirmReplace = nullptr;
    // Tested before the error text, because a cancelled build reports through the same string and
    // would otherwise be shown as a failure.
    if (m_creator.m_cancelled)
    {
        // A cancel is the performer's choice, not a failure; the wizard stays open for another try.
        message("Bundle Not Created", error);
        return false;
    }
    if (error.isNotEmpty())
    {
        message("Failed to Create Bundle", error);
        return false;
    }
    message("Success", "Bundle has successfully been created at " + m_creator.m_outputFolder.getFullPathName());
    return true;
}

//==============================================================================
BundleCreatorWizard::IntroPage::IntroPage()
{
    m_create.setRadioGroupId(1);
    m_create.setToggleState(true, juce::dontSendNotification);
    addAndMakeVisible(m_create);
    m_text.setText("Select this option to create a new bundle from scratch.", juce::dontSendNotification);
    m_text.setFont(juce::Font(12.0f, juce::Font::italic));
    m_text.setJustificationType(juce::Justification::topLeft);
    addAndMakeVisible(m_text);
}

void BundleCreatorWizard::IntroPage::resized()
{
    auto const w = juce::jmax(0, getWidth() - 2 * kMargin);
    m_create.setBounds(kMargin, kMargin, w, kRowHeight);
    // The text is indented by 25 from the button and is 25 narrower, so both end at the same right
    // edge. At a page width of 414, w is 400: the button covers 7 to 407 and the text 32 to 407.
    m_text.setBounds(32, 40, w - 25, 52);
}

//==============================================================================
BundleCreatorWizard::InputPage::InputPage()
{
    m_group.m_title = "Attributes";
    addAndMakeVisible(m_group);
    for (auto* label : { &m_nameLabel, &m_idLabel, &m_outputLabel })
        label->setJustificationType(juce::Justification::centredRight);
    // An attached label places itself to the left of its editor and joins the editor's parent, so
    // the labels are neither added below nor given bounds in resized().
    m_nameLabel.attachToComponent(&m_name, true);
    m_idLabel.attachToComponent(&m_id, true);
    m_outputLabel.attachToComponent(&m_output, true);
    // The path cannot be typed: it comes from the saved setting or from the folder chooser.
    m_output.setReadOnly(true);
    for (auto* editor : { &m_name, &m_id, &m_output })
        addAndMakeVisible(*editor);
    addAndMakeVisible(m_browse);
    m_browse.onClick = [this] {
        // The chooser is a member because launchAsync returns at once and the object must live
        // until its callback has run.
        m_chooser = std::make_unique<juce::FileChooser>("Output Directory", juce::File(m_output.getText()), "");
        // The page may be gone by the time the dialog closes. The safe pointer then reads null and
        // the result is dropped.
        juce::Component::SafePointer<InputPage> self(this);
        m_chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                               [self](juce::FileChooser const& chooser) {
                                   auto const chosen = chooser.getResult();
                                   // A cancelled dialog yields an empty File, which must not wipe
                                   // the folder already in the field.
                                   if (self != nullptr && chosen != juce::File())
                                       self->m_output.setText(chosen.getFullPathName(), true);
                               });
    };
}

void BundleCreatorWizard::InputPage::resized()
{
    auto const w = juce::jmax(0, getWidth() - 2 * kMargin);
    m_group.setBounds(kMargin, kMargin, w, 20);
    // Leaves 120 pixels on the left for the attached labels. At a page width of 400, w is 386, so
    // the fields start at 127, are 266 wide and end at 393.
    auto const x = kMargin + juce::jmin(w, kLabelWidth);
    auto const fieldWidth = w - juce::jmin(w, kLabelWidth);
    int y = 27;
    m_name.setBounds(x, y, fieldWidth, kRowHeight);
    y += kRowHeight + kMargin;
    m_id.setBounds(x, y, fieldWidth, kRowHeight);
    y += kRowHeight + kMargin;
    // The 33 pixels are the browse button's 26 plus a margin of 7. At a page width of 400 the path
    // field ends at 360 and the button covers 367 to 393, in line with the fields above.
    m_output.setBounds(x, y, juce::jmax(0, fieldWidth - 33), kRowHeight);
    m_browse.setBounds(w - 19, y, kRowHeight, kRowHeight);
}

//==============================================================================
BundleCreatorWizard::ReviewPage::ReviewPage(Bundle::Creator* creator) : m_pCreator(creator)
{
    addAndMakeVisible(m_panel);
}

void BundleCreatorWizard::ReviewPage::resized()
{
    m_panel.setBounds(getLocalBounds().reduced(kMargin));
}

void BundleCreatorWizard::ReviewPage::createTree()
{
    auto* tree = new juce::TreeView(juce::String());
    tree->setRootItemVisible(false);
    tree->setDefaultOpenness(true);
    // The root is hidden and so is opened as soon as it is set, which makes it add its rows.
    // Default openness is on, so the rows below unfold as well and the whole hierarchy shows.
    tree->setRootItem(new Page::RootItem(m_pCreator, nullptr, Page::RootItem::Review));
    m_panel.setChild(tree, true);
}

//==============================================================================
BundleCreatorWizard::SelectResourcesPage::SelectResourcesPage(Bundle::Creator* creator)
    : m_pCreator(creator), m_local(std::make_unique<TreeContainer>(this)),
      m_bundle(std::make_unique<TreeContainer>(this)), m_localPanel("Local Resources", m_local.get(), false),
      m_bundlePanel("Bundle Resources", m_bundle.get(), false)
{
    m_local->m_tree.setRootItemVisible(false);
    m_local->m_tree.setMultiSelectEnabled(true);
    // Local folders start closed, so their contents are not listed until the user opens them; the
    // bundle tree below starts fully open.
    m_local->m_tree.setDefaultOpenness(false);
    m_local->m_tree.setRootItem(new RootItem(creator, this, RootItem::Local));
    m_bundle->m_tree.setRootItemVisible(false);
    m_bundle->m_tree.setMultiSelectEnabled(true);
    m_bundle->m_tree.setDefaultOpenness(true);
    m_bundle->m_tree.setRootItem(new RootItem(creator, this, RootItem::Selection));
    addAndMakeVisible(m_localPanel);
    addAndMakeVisible(m_bundlePanel);
}

// A TreeView does not delete its root item, so the page does. Each root is detached from its tree
// first and then deleted at the end of the loop body, while the tree still exists.
BundleCreatorWizard::SelectResourcesPage::~SelectResourcesPage()
{
    m_localPanel.setChild(nullptr, false);
    m_bundlePanel.setChild(nullptr, false);
    for (auto* tree : { &m_local->m_tree, &m_bundle->m_tree })
    {
        std::unique_ptr<juce::TreeViewItem> root(tree->getRootItem());
        tree->setRootItem(nullptr);
    }
}

void BundleCreatorWizard::SelectResourcesPage::resized()
{
    auto const w = juce::jmax(0, getWidth() - 2 * kMargin);
    auto const h = juce::jmax(0, getHeight() - 2 * kMargin);
    // Splits the width in two with one margin between the panels. At a page width of 414, w is
    // 400: the local panel covers 7 to 200 and the bundle panel 207 to 407.
    auto const left = juce::jmax(w / 2, kMargin) - kMargin;
    m_localPanel.setBounds(kMargin, kMargin, left, h);
    auto const gap = juce::jmin(w, left + kMargin);
    m_bundlePanel.setBounds(kMargin + gap, kMargin, w - gap, h);
}

// A double click on a local file adds it to the bundle. Folders are ignored here; they are added
// by dragging, through addOrRemoveFromSelection.
void BundleCreatorWizard::SelectResourcesPage::fileDoubleClicked(juce::File const& file)
{
    if (file.isDirectory())
        return;
    auto const type = Resource::type(file);
    // A file of no kind has no selection set.
    if (type < 0 || type >= Resource::kCount)
        return;
    m_pCreator->m_selected[(size_t) type].insert(file);
    refreshTargetTree();
}

// Rebuilds the bundle tree from m_selected. It must follow each change to the sets, because rows
// already made do not notice one.
void BundleCreatorWizard::SelectResourcesPage::refreshTargetTree()
{
    auto& tree = m_bundle->m_tree;
    std::unique_ptr<juce::XmlElement> openness;
    std::unique_ptr<juce::TreeViewItem> old(tree.getRootItem());
    // The open state has to be read while the old root is still in the tree. It is saved by item
    // name, not by pointer, so it can be applied to the new rows.
    if (old != nullptr)
        openness = tree.getOpennessState(true);
    tree.setRootItem(nullptr);
    old.reset();
    auto* root = new RootItem(m_pCreator, this, RootItem::Selection);
    tree.setRootItem(root);
    if (openness != nullptr)
        tree.restoreOpennessState(*openness, true);
}

//==============================================================================
Page::TreeContainer::TreeContainer(SelectResourcesPage* page) : m_pPage(page)
{
    addAndMakeVisible(m_tree);
    setWantsKeyboardFocus(true);
}

Page::TreeContainer::~TreeContainer() = default;

void Page::TreeContainer::resized()
{
    m_tree.setBounds(getLocalBounds());
}

bool Page::TreeContainer::keyPressed(juce::KeyPress const& key)
{
    // Both trees use this class, but only the bundle side may delete. False lets the key travel on
    // to other components.
    if (this != m_pPage->m_bundle.get())
        return false;
    if (key.getKeyCode() != juce::KeyPress::deleteKey && key.getKeyCode() != juce::KeyPress::backspaceKey)
        return false;
    addOrRemoveFromSelection(false);
    return true;
}

// Direction follows from where the drag began. Local to bundle adds, bundle to local removes, and
// a drop on the tree it came from does nothing. What moves is the source tree's selection, not the
// item named in the drag details.
void Page::TreeContainer::itemDropped(SourceDetails const& details)
{
    auto* source = details.sourceComponent.get();
    if (source == &m_tree)
        return;
    addOrRemoveFromSelection(source == &m_pPage->m_local->m_tree);
}

juce::Image Page::TreeContainer::getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot)
{
    return FileTreeComponentBase::getDragAndDropImage(item, fallBackToSnapshot, m_tree.getNumSelectedItems() > 1);
}

void Page::TreeContainer::dragOperationStarted(SourceDetails const& details)
{
    if (details.sourceComponent.get() != &m_tree)
        return;
    juce::File const file(details.description.getProperty("value", {}).toString());
    // Only rows currently on show in the tree are searched, and the first one with the dragged
    // file supplies the picture. If none matches, the default drag image stays.
    for (int row = 0; row < m_tree.getNumRowsInTree(); ++row)
        if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(m_tree.getItemOnRow(row)); item && item->m_file == file)
        {
            bool fallBack = true;
            auto image = getDragAndDropImage(*item, fallBack);
            if (image.isValid())
            {
                image.multiplyAllAlphas(FileTreeComponentBase::DRAG_IMAGE_ALPHA);
                setCurrentDragImage(juce::ScaledImage(image, 1.0));
            }
            return;
        }
}

// Adds the local tree's selected items to the bundle, or takes the bundle tree's selected items
// out, then rebuilds the bundle tree. Folders stand for the files of their kind below them, since
// the sets are meant to hold files.
void Page::TreeContainer::addOrRemoveFromSelection(bool add)
{
    auto& tree = add ? m_pPage->m_local->m_tree : m_pPage->m_bundle->m_tree;
    auto& selected = m_pPage->m_pCreator->m_selected;
    auto change = [&](Resource::Type type, juce::File const& file) {
        // The kind is used as an index into m_selected, so a file of no known kind has to stop
        // here.
        if (type < 0 || type >= Resource::kCount)
            return;
        if (add)
            selected[(size_t) type].insert(file);
        else
            m_pPage->m_pCreator->remove(type, file);
    };
    if (tree.getRootItem() != nullptr)
    {
        // The paths are copied out first, so no tree item is needed while the sets change.
        std::vector<juce::File> files;
        for (int i = 0; i < tree.getNumSelectedItems(); ++i)
            if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(tree.getSelectedItem(i)))
                files.push_back(item->m_file);
        for (auto const& file : files)
        {
            auto const type = Resource::type(file);
            if (!file.isDirectory())
            {
                change(type, file);
                continue;
            }
            // Stays empty for a folder of no known kind, and the loops below then do nothing.
            juce::StringArray extensions;
            if (type >= 0 && type < Resource::kCount)
                Resource::supportedFileExtensions(type, extensions);
            for (auto const& extension : extensions)
                for (auto const& entry :
                     juce::RangedDirectoryIterator(file, true, "*" + extension, juce::File::findFiles))
                    change(type, entry.getFile());
        }
    }
    m_pPage->refreshTargetTree();
}

//==============================================================================
Page::RootItem::RootItem(Bundle::Creator* creator, juce::FileBrowserListener* listener, int mode)
    : m_pCreator(creator), m_pListener(listener), m_mode(mode), m_loops(std::make_unique<AudioLoopTreeComponent>())
{
}

Page::RootItem::~RootItem()
{
    // The items use the filters this root owns.
    clearSubItems();
}

// Finds the filter that gives a kind its icons and rows. An open browser lends its own; otherwise
// a KindFilter is made and kept. m_ownFilters holds pointers, so a filter returned earlier stays
// where it is when the list grows.
kormi::ui::FileTreeItem::Filter const* Page::RootItem::filterOf(Resource::Type type)
{
    FileTreeComponentBase* browser = nullptr;
    switch (type)
    {
        case Resource::Style: browser = Highlander<StyleTreeComponent>::instance(); break;
        case Resource::Pad: browser = Highlander<PadTreeComponent>::instance(); break;
        case Resource::AudioLoop: browser = m_loops.get(); break;
        case Resource::Preset: browser = Highlander<PresetTreeComponent>::instance(); break;
        case Resource::Bank: browser = Highlander<BankTreeComponent>::instance(); break;
        case Resource::Program: browser = Highlander<InstrumentTreeComponent>::instance(); break;
        case Resource::Song: browser = Highlander<SongTreeComponent>::instance(); break;
        case Resource::Audio: browser = Highlander<AudioTreeComponent>::instance(); break;
        case Resource::Lyrics: browser = Highlander<LyricsTreeComponent>::instance(); break;
        case Resource::Pattern: browser = Highlander<PatternTreeComponent>::instance(); break;
        case Resource::Unknown:
        case Resource::ProgramLH1:
        case Resource::ProgramRH1:
        case Resource::ProgramRH3:
        case Resource::ProgramRH2:
        case Resource::ProgramGM:
        case Resource::ProgramGeneric:
        case Resource::Bundle: break;
    }
    if (browser != nullptr)
        return &browser->fileFilter();
    m_ownFilters.push_back(std::make_unique<KindFilter>(type));
    return m_ownFilters.back().get();
}

// Adds one row per kind, in the order of kKinds. Unlike the items below it, the root keeps its
// rows when closed and fills only once; fresh contents need a new root.
void Page::RootItem::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen || getNumSubItems() > 0)
        return;
    for (auto const type : kKinds)
    {
        auto const folder = Resource::workingDirectory(type);
        auto const* filter = filterOf(type);
        auto const name = Bundle::folderName(type);
        if (m_mode == Local)
        {
            // Made from an empty directory entry, so the file, the folder flag and the display
            // name are set by hand.
            auto* item = new kormi::ui::FileTreeItem(juce::DirectoryEntry(), filter, m_pListener);
            item->m_file = folder;
            item->m_flags = kormi::ui::FileTreeItem::FOLDER;
            item->m_name = name;
            addSubItem(item);
            continue;
        }
        // The selection tree shows what the user picked, the review tree what the creator holds in
        // m_added. The row gets the address of the set, and kinds with an empty set get no row.
        auto const& set =
            m_mode == Selection ? m_pCreator->m_selected[(size_t) type] : m_pCreator->m_added[(size_t) type];
        if (!set.empty())
            addSubItem(new VirtualFileTreeItem(folder, filter, &set, name));
    }
    if (m_mode != Review)
        return;
    if (!m_pCreator->m_samplerMaps.empty() || !m_pCreator->m_samplerSamples.empty())
        addSubItem(new SamplerItem(m_pCreator, 0, "native sampler"));
    if (!m_pCreator->m_soundFonts.empty())
        addSubItem(new SamplerItem(m_pCreator, 16, "soundfonts"));
    addSubItem(new PluginItem(m_pCreator, 0, "Plug-in Dependencies"));
}

//==============================================================================
Page::VirtualFileTreeItem::VirtualFileTreeItem(juce::File const& file, Filter const* filter,
                                               Bundle::Creator::FileSet const* set, juce::String const& name)
    : kormi::ui::FileTreeItem(juce::DirectoryEntry(), filter, nullptr), m_pSet(set)
{
    // The file, the kind of row and the name do not come from a directory listing, as the entry
    // passed to the base is empty.
    m_file = file;
    m_flags = file.isDirectory() ? FOLDER : FILE;
    m_name = name;
}

bool Page::VirtualFileTreeItem::mightContainSubItems()
{
    return m_file.isDirectory();
}

// Derives one level of folders from a flat set of paths. For folder /S, the files /S/Pop/Slow/a
// and /S/Pop/b both climb to /S/Pop and share one row, which finds a and b again when it is
// opened.
void Page::VirtualFileTreeItem::itemOpennessChanged(bool isNowOpen)
{
    if (!shouldFill(*this, isNowOpen) || !m_file.isDirectory())
        return;
    auto const dir = m_file.getFullPathName();
    Bundle::Creator::FileSet children;
    for (auto const& f : *m_pSet)
    {
        // A quick first test on the text alone. With folder /S it also lets /S2/c through; that
        // path never meets /S on its way up, ends at the file system root, whose parent is itself,
        // and is skipped below.
        if (!f.getFullPathName().startsWith(dir))
            continue;
        auto current = f;
        while (!current.getParentDirectory().getFullPathName().equalsIgnoreCase(dir)
               && current.getParentDirectory() != current)
            current = current.getParentDirectory();
        if (current.getParentDirectory() == current)
            continue;
        children.insert(current);
    }
    for (auto const& child : children)
        addSubItem(new VirtualFileTreeItem(child, m_pFilter, m_pSet, {}));
    if (getNumSubItems() >= 2)
    {
        ChildOrder order;
        sortSubItems(order);
    }
    // Numbered as the disk listing numbers its rows: the index, and the slot on its page.
    int const perPage = kormi::ui::TreeSoleView::maxPageItems();
    // Must come after the sort, as the numbers follow the final order. With 10 items a page, row
    // 13 gets index 13 and number 3; a page size below 1 uses the plain index and avoids a
    // division by zero.
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<kormi::ui::TreeSoleView::Item*>(getSubItem(i)))
        {
            child->m_index = i;
            child->m_number = perPage < 1 ? i : i % perPage;
        }
}

//==============================================================================
Page::PluginItem::PluginItem(Bundle::Creator* creator, int kind, juce::String text)
    : m_pCreator(creator), m_kind(kind), m_text(std::move(text))
{
}

// Kinds form a code: 0 is the top row, 1 and 2 are the instrument and effect groups, adding 4
// gives a format row (5, 6) and adding 8 to that a single plug-in (13, 14). Groups and formats can
// open only while the creator has entries for them.
bool Page::PluginItem::mightContainSubItems()
{
    auto const& c = *m_pCreator;
    switch (m_kind)
    {
        case 0: return !c.m_instruments.empty() || !c.m_effects.empty();
        case 1: return !c.m_instruments.empty();
        case 2: return !c.m_effects.empty();
        case 5: return c.m_instruments.count(m_text) != 0;
        case 6: return c.m_effects.count(m_text) != 0;
        default: return false;
    }
}

void Page::PluginItem::itemOpennessChanged(bool isNowOpen)
{
    if (!shouldFill(*this, isNowOpen))
        return;
    auto const& c = *m_pCreator;
    if (m_kind == 0)
    {
        if (!c.m_instruments.empty())
            addSubItem(new PluginItem(m_pCreator, 1, "Instruments"));
        if (!c.m_effects.empty())
            addSubItem(new PluginItem(m_pCreator, 2, "Insert Fx"));
    }
    else if (m_kind == 1 || m_kind == 2)
    {
        for (auto const& [format, list] : m_kind == 1 ? c.m_instruments : c.m_effects)
            addSubItem(new PluginItem(m_pCreator, m_kind + 4, format));
    }
    else if (m_kind == 5 || m_kind == 6)
    {
        auto const& map = m_kind == 5 ? c.m_instruments : c.m_effects;
        // The row's text is also the key into the map. A format that is no longer there simply
        // yields no rows.
        if (auto const it = map.find(m_text); it != map.end())
            for (auto const& [d, count] : it->second)
                addSubItem(new PluginItem(m_pCreator, m_kind + 8, pluginText(d, count)));
    }
}

void Page::PluginItem::paintItem(juce::Graphics& g, int width, int height)
{
    // The replacement is made only while painting, because m_text must keep the real format name
    // for the lookups. Bit 8 is set just in the plug-in rows 13 and 14, so those are drawn without
    // a folder icon.
    paintRow(g, width, height, m_text == "RUVI" ? juce::String("Native") : m_text, (m_kind & 8) == 0);
}

//==============================================================================
Page::SamplerItem::SamplerItem(Bundle::Creator* creator, int kind, juce::String text)
    : m_pCreator(creator), m_kind(kind), m_text(std::move(text))
{
}

// Kinds 0, 1, 4 and 16 hold rows; 2, 8 and 32 are their entries. No check for contents is needed,
// since a holder is added only when its list has something in it.
bool Page::SamplerItem::mightContainSubItems()
{
    return m_kind == 0 || m_kind == 1 || m_kind == 4 || m_kind == 16;
}

// The tree view uses these names to tell items apart, for instance when it saves which are open.
// Holders have fixed names that do not depend on their captions; entries use their text.
juce::String Page::SamplerItem::getUniqueName() const
{
    switch (m_kind)
    {
        case 0: return "__OMBRIX_ROOT__";
        case 1: return "__OMBRIX_MAPS__";
        case 4: return "__OMBRIX_SAMPLES__";
        case 16: return "__SOUNDFONTS_PARENT__";
        default: return m_text;
    }
}

void Page::SamplerItem::itemOpennessChanged(bool isNowOpen)
{
    if (!shouldFill(*this, isNowOpen))
        return;
    auto const& c = *m_pCreator;
    switch (m_kind)
    {
        case 0:
            if (!c.m_samplerMaps.empty())
                addSubItem(new SamplerItem(m_pCreator, 1, "maps"));
            if (!c.m_samplerSamples.empty())
                addSubItem(new SamplerItem(m_pCreator, 4, "samples"));
            break;
        case 1:
            for (auto const& p : c.m_samplerMaps)
                addSubItem(new SamplerItem(m_pCreator, 2, p));
            break;
        case 4:
            for (auto const& p : c.m_samplerSamples)
                addSubItem(new SamplerItem(m_pCreator, 8, p));
            break;
        case 16:
            // Soundfonts are shown by bare file name, while maps and samples show the text the
            // creator stored for them.
            for (auto const& f : c.m_soundFonts)
                addSubItem(new SamplerItem(m_pCreator, 32, f.getFileNameWithoutExtension()));
            break;
        default: break;
    }
}

void Page::SamplerItem::paintItem(juce::Graphics& g, int width, int height)
{
    paintRow(g, width, height, m_text, mightContainSubItems());
}
} // namespace vantelo::ui
