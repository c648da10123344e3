/*
 * Edits the CTA rules of one track in a dialog that works on clones: a master rule and one rule
 * for each section that overrides it. The navigator's selection decides which rules a change
 * reaches, and its current row decides which rule the group panel and the editor show. Both hold
 * plain pointers into the working rules, so these are set to null around the replacement of a
 * shown rule and then resolved again through Group::follow. The track changes only when the dialog
 * closes with result 1, after an undo snapshot.
 */
#include "vantelo/ui/style/CTAComponent.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/uidef.h"
#include "vantelo/cta/CTANull.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/settings/SettingsCells.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace cta_dialog
{
// Layout of the dialog and of its group panel.
constexpr int MARGIN = 7;
constexpr int BUTTON_STRIP = 47;
constexpr int LEFT_WIDTH = 282;
// Includes the gap above the panel, which itself gets 182 - 7 = 175 pixels.
constexpr int GROUP_HEIGHT = 182;
// Leaves room to the left of each box for its attached label.
constexpr int BOX_X = 86;
constexpr int BOX_HEIGHT = 26;
// The box height of 26 plus a gap of 7.
constexpr int ROW_STEP = 33;
constexpr int LABEL_WIDTH = 86;
juce::Colour const PANEL_FILL { 0xFF2B3E4D };

void attach(juce::Label& label, juce::Component& box)
{
    label.setJustificationType(juce::Justification::centredRight);
    label.attachToComponent(&box, true);
}

/** The rule a row uses: its own working rule, else the master. */
CTA* ruleInEffect(CTAComponent const& dialog, Style::Section const* section)
{
    // A null section gives the master straight away. A section without a rule of its own gives
    // null, which means that it inherits.
    auto* own = dialog.workingRule(section);
    return own != nullptr ? own : dialog.m_pMaster.get();
}
} // namespace cta_dialog
} // namespace

//==============================================================================
CTAComponent::CTAComponent(Track& track, Style& style, std::function<void()> onWritten)
    : m_style(style), m_track(track), m_navigatorPanel("Navigator", nullptr, true),
      m_groupPanel("Group", nullptr, true), m_editorPanel({}, nullptr, true), m_onWritten(std::move(onWritten))
{
    using namespace cta_dialog;
    m_groupPanel.m_fillColour = PANEL_FILL;
    m_editorPanel.m_fillColour = PANEL_FILL;
    setName(TITLE);

    // Working copies: the master prefers the rule stored under the null key; that
    // entry stands for the master and is not carried as a section rule.
    if (auto it = track.m_ctas.find(nullptr); it != track.m_ctas.end() && it->second != nullptr)
        m_pMaster = it->second->clone();
    else if (track.m_pCTA != nullptr)
        m_pMaster = track.m_pCTA->clone();
    else
        m_pMaster = std::make_unique<CTANull>();
    // Null rules are left out, so a section present in m_sections has a rule, and its presence
    // alone means "Overrides track".
    for (auto const& [key, rule] : track.m_ctas)
        if (key != nullptr && rule != nullptr && m_sections.find(key) == m_sections.end())
            m_sections.emplace(key, rule->clone());

    // All three children must exist before the first selection below, because its handler goes
    // through the group to the editor.
    m_pNavigator = new Navigator(*this);
    m_navigatorPanel.setChild(m_pNavigator, true);
    m_pEditor = new Instance(*this);
    m_editorPanel.setChild(m_pEditor, true);
    m_pGroup = new Group(*this);
    m_groupPanel.setChild(m_pGroup, true);
    addAndMakeVisible(m_navigatorPanel);
    addAndMakeVisible(m_groupPanel);
    addAndMakeVisible(m_editorPanel);

    m_pNavigator->m_table.selectRow(0, true, true);
    // Calling the handler directly brings the group and the editor to the master rule, whether or
    // not the table has reported the selection itself.
    m_pNavigator->selectedRowsChanged(0);

    m_copyLink.onClick = [this] { m_pNavigator->copyCTAToSelection(); };

    // The undo snapshot and the write to the track are kept as replaceable functions. Without an
    // UndoStyle instance no snapshot is taken.
    m_snapshot = [] {
        if (auto* undo = UndoStyle::instance())
            undo->snapshot();
    };
    // Ownership of the rules passes to the track here.
    m_writeBack = [](Track& target, std::unique_ptr<CTA> master, Sections sections) {
        target.setCTAs(std::move(master), std::move(sections));
    };

    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

CTAComponent::~CTAComponent()
{
    // The editor and the group refer to the working rules: let them go first.
    m_editorPanel.setChild(nullptr, false);
    m_groupPanel.setChild(nullptr, false);
    m_navigatorPanel.setChild(nullptr, false);
}

juce::DialogWindow* CTAComponent::open(Track& track, Style& style, std::function<void()> onWritten)
{
    auto* dialog = new CTAComponent(track, style, std::move(onWritten));
    // The callback holds a plain pointer, so the dialog must still exist when the result arrives.
    return kormi::ui::ModalWindow::show(
        dialog, [dialog](int result) { dialog->onResult(result); }, true);
}

void CTAComponent::onResult(int result)
{
    // With another result the track keeps its rules, and the edits go away with the working
    // copies.
    if (result != 1)
        return;
    // Must run before the write, or undo would record the new rules instead of the old ones.
    if (m_snapshot)
        m_snapshot();
    // The master is cloned rather than moved, because the dialog goes on showing its own. The
    // section rules are moved out.
    auto master = m_pMaster->clone();
    m_writeBack(m_track, std::move(master), std::move(m_sections));
    // A moved-from map has no guaranteed content; clearing it makes workingRule return null for
    // the sections from here on.
    m_sections.clear();
    // Nothing of the dialog refers to a section rule any more: show the master only.
    m_pNavigator->m_selected.clear();
    m_pNavigator->m_pCurrent = nullptr;
    // Called after the write, so the receiver already finds the new rules in the track.
    if (m_onWritten)
        m_onWritten();
}

// Returns the master for null, and null for a section that inherits. The pointer does not own the
// rule and is valid until that rule is replaced or erased.
CTA* CTAComponent::workingRule(Style::Section const* section) const
{
    if (section == nullptr)
        return m_pMaster.get();
    // The cast is needed because the map's keys are non-const pointers; the section itself is not
    // changed.
    auto it = m_sections.find(const_cast<Style::Section*>(section));
    return it != m_sections.end() ? it->second.get() : nullptr;
}

// At 700 x 500, w is 686 and h is 500 - 14 - 47 = 439. The navigator takes 439 - 182 = 257 pixels
// from y 7, and the group starts at 271 with a height of 175, so it ends at 446 like the editor.
// The editor starts at x 296 and is 686 - 289 = 397 wide, leaving the margin at 693. The max and
// min calls keep sizes from going negative in a small window.
void CTAComponent::resized()
{
    using namespace cta_dialog;
    layoutButtons();
    int const w = std::max(0, getWidth() - 2 * MARGIN);
    int const h = std::max(0, getHeight() - 2 * MARGIN - BUTTON_STRIP);
    int const navigatorHeight = std::max(0, h - GROUP_HEIGHT);
    m_navigatorPanel.setBounds(MARGIN, MARGIN, LEFT_WIDTH, navigatorHeight);
    int const groupTop = MARGIN + navigatorHeight + MARGIN;
    m_groupPanel.setBounds(MARGIN, groupTop, LEFT_WIDTH, std::max(0, MARGIN + h - groupTop));
    int const editorX = MARGIN + std::min(w, LEFT_WIDTH + MARGIN);
    m_editorPanel.setBounds(editorX, MARGIN, std::max(0, w - (LEFT_WIDTH + MARGIN)), h);
}

//==============================================================================
CTAComponent::Navigator::Navigator(CTAComponent& owner) : m_owner(owner), m_table({}, this)
{
    auto const columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    m_table.getHeader().addColumn("Source", COLUMN_SOURCE, 130, 30, -1, columnFlags);
    m_table.getHeader().addColumn("Mode", COLUMN_MODE, 150, 30, -1, columnFlags);
    m_table.setMultipleSelectionEnabled(true);
    addAndMakeVisible(m_table);
}

void CTAComponent::Navigator::resized()
{
    m_table.setBounds(getLocalBounds());
}

int CTAComponent::Navigator::getNumRows()
{
    // One more than the sections, because row 0 is the track's master rule.
    return (int) m_owner.m_style.m_sections.size() + 1;
}

Style::Section* CTAComponent::Navigator::sectionOf(int row) const
{
    auto const& sections = m_owner.m_style.m_sections;
    // Row n shows section n - 1. Row 0, a negative row and a row past the end give null, so
    // callers have to test row 0 themselves to tell the master from a stale row.
    return row >= 1 && row <= (int) sections.size() ? sections[(size_t) row - 1] : nullptr;
}

juce::String CTAComponent::Navigator::cellText(int row, int columnId) const
{
    if (row == 0)
        return columnId == COLUMN_SOURCE ? "T: " + m_owner.m_track.getName() : juce::String("Master CTA");
    auto* section = sectionOf(row);
    // The mode column of a section row has no text because a combo box covers it.
    if (section == nullptr || columnId != COLUMN_SOURCE)
        return {};
    return "S: " + section->m_name;
}

void CTAComponent::Navigator::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll(kormi::ui::Constants::Color::SELECTION_MENU);
    else
        settings_cells::paintOddRow(m_table, g, row);
}

void CTAComponent::Navigator::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (row < 0 || row >= getNumRows())
        return;
    g.setColour(m_table.findColour(juce::ListBox::textColourId));
    g.setFont(14.0f);
    g.drawText(cellText(row, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    // Draws a one pixel line at the right edge in the background colour, as a separator between
    // the columns.
    g.setColour(m_table.findColour(juce::ListBox::backgroundColourId));
    g.fillRect(width - 1, 0, 1, height);
}

juce::Component* CTAComponent::Navigator::refreshComponentForCell(int row, int columnId, bool,
                                                                  juce::Component* existing)
{
    auto* section = sectionOf(row);
    if (section == nullptr || columnId != COLUMN_MODE)
    {
        // The table hands over the old cell component: it must be returned again or deleted here.
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<kormi::ui::CellComboComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new kormi::ui::CellComboComponent();
        cell->m_combo.addItem("Inherits track", MODE_INHERITS);
        cell->m_combo.addItem("Overrides track", MODE_OVERRIDES);
    }
    auto& combo = cell->m_combo;
    // A reused cell may still carry the handler of another row's section, so that handler is
    // dropped before the box is set.
    combo.onChange = nullptr;
    // Sent without notification, because showing the stored mode must not count as a choice by the
    // user.
    combo.setSelectedId(m_owner.workingRule(section) != nullptr ? MODE_OVERRIDES : MODE_INHERITS,
                        juce::dontSendNotification);
    // The handler is stored in the combo box it refers to, so that reference cannot outlive the
    // box.
    combo.onChange = [this, section, &combo] { setMode(section, combo.getSelectedId()); };
    return cell;
}

void CTAComponent::Navigator::selectedRowsChanged(int lastRowSelected)
{
    m_selected.clear();
    auto const rows = m_table.getSelectedRows();
    for (int i = 0; i < rows.size(); ++i)
    {
        int const row = rows[i];
        // A null entry in m_selected stands for the master, the same convention as in workingRule.
        if (row == 0)
            m_selected.push_back(nullptr);
        else if (auto* section = sectionOf(row))
            m_selected.push_back(section);
    }
    // The current row is the one last selected. The other selected rows receive changes but are
    // not shown.
    if (lastRowSelected == 0)
        m_pCurrent = nullptr;
    else if (auto* section = sectionOf(lastRowSelected))
        m_pCurrent = section;
    else
        return; // no row, or a stale one: the group and the editor keep what they show
    m_owner.m_pGroup->follow(cta_dialog::ruleInEffect(m_owner, m_pCurrent));
}

void CTAComponent::Navigator::callbackOnSelection(std::function<void(Style::Section*, CTA*)> const& fn, bool)
{
    // Calls fn once for a single rule and once for each child of a container, with a null section
    // for the master. Inheriting sections are passed over, so the master is not visited on their
    // behalf.
    for (auto* section : m_selected)
    {
        auto* rule = m_owner.workingRule(section);
        if (rule == nullptr)
            continue;
        if (auto* container = dynamic_cast<CTAContainer*>(rule))
            for (auto const& child : container->m_children)
                fn(section, child.get());
        else
            fn(section, rule);
    }
}

void CTAComponent::Navigator::copyCTAToSelection()
{
    auto* group = m_owner.m_pGroup;
    // Takes the whole container where there is one, not just the range shown in the editor.
    CTA const* source = group->m_pContainer != nullptr ? group->m_pContainer : m_owner.m_pEditor->m_pCTA;
    if (source == nullptr)
        return;
    // The source may be the rule of a row that is replaced below: copy it first.
    auto const copy = source->clone();
    // Each row gets its own clone. A row that inherited overrides the track from now on, and if
    // the master row is selected the master is replaced as well.
    for (auto* section : m_selected)
        if (section != m_pCurrent)
            group->setCurrentCTA(section, copy->clone());
    // An inheriting current row shows the master, which may just have been replaced.
    m_owner.m_pEditor->m_pCTA = nullptr;
    // With both pointers null, follow takes its full path and refreshes the editor, even if a new
    // rule happens to lie at the address of the old one.
    group->m_pContainer = nullptr;
    group->follow(cta_dialog::ruleInEffect(m_owner, m_pCurrent));
    // Rows that have just received a rule need their mode box set again.
    m_table.updateContent();
    m_table.repaint();
}

void CTAComponent::Navigator::setMode(Style::Section* section, int mode)
{
    std::vector<Style::Section*> targets;
    // Changing the box of a selected row changes the whole selection; changing one outside the
    // selection affects that row alone.
    if (std::find(m_selected.begin(), m_selected.end(), section) != m_selected.end())
        targets = m_selected;
    else
        targets.push_back(section);
    bool currentChanged = false;
    for (auto* target : targets)
    {
        // The master has nothing to inherit from, so a mode does not apply to it.
        if (target == nullptr)
            continue;
        bool const overrides = m_owner.workingRule(target) != nullptr;
        // The new rule starts as a copy of the master as edited so far in the dialog, so nothing
        // differs until the user changes it.
        if (mode == MODE_OVERRIDES && !overrides)
            m_owner.m_sections.emplace(target, m_owner.m_pMaster->clone());
        else if (mode == MODE_INHERITS && overrides)
        {
            if (target == m_pCurrent)
            {
                // The editor and the group must never refer to the rule that goes now.
                m_owner.m_pEditor->m_pCTA = nullptr;
                m_owner.m_pGroup->m_pContainer = nullptr;
            }
            // Drops the section's own rule with its edits; switching back to override begins with
            // the master again.
            m_owner.m_sections.erase(target);
        }
        else
            continue;
        // Reached only if a rule was added or removed; rows already in the wanted mode have left
        // through continue.
        currentChanged = currentChanged || target == m_pCurrent;
    }
    // The table may still name a last row that has since been deselected, and such a row must not
    // become current.
    int const last = m_table.getLastRowSelected();
    if (last >= 0 && m_table.isRowSelected(last))
        selectedRowsChanged(last);
    else
    {
        // -1 rereads the selection but leaves the current row alone and does not call follow,
        // which is why it is called separately if the current rule changed.
        selectedRowsChanged(-1);
        if (currentChanged)
            m_owner.m_pGroup->follow(cta_dialog::ruleInEffect(m_owner, m_pCurrent));
    }
    m_table.updateContent();
    m_table.repaint();
}

//==============================================================================
CTAComponent::Group::Group(CTAComponent& owner) : m_owner(owner)
{
    using namespace cta_dialog;
    for (auto* box : { &m_type, &m_sub })
        addAndMakeVisible(box);
    addAndMakeVisible(m_mid);
    attach(m_typeLabel, m_type);
    attach(m_midLabel, m_mid);
    attach(m_subLabel, m_sub);
    m_type.m_menuProvider = [this] { return typeMenu(); };
    m_type.m_onResult = [this](int id) { onSelectType(id); };
    m_mid.m_onChange = [this](juce::Range<int> const& range) { onMidRange(range); };
    m_sub.m_menuProvider = [this] { return subMenu(); };
    m_sub.m_onResult = [this](int id) { onSelectSub(id); };
    // The link is a member of the dialog but is shown in this panel, so it is placed in this
    // panel's resized and disappears with the panel for an inheriting section.
    addAndMakeVisible(m_owner.m_copyLink);
}

// The boxes stand at y 7, 40 and 73 and the link at 106. In a panel that is too low y stops at its
// height, so the remaining rows shrink to zero instead of getting a negative height.
void CTAComponent::Group::resized()
{
    using namespace cta_dialog;
    int const w = std::max(0, getWidth() - 2 * MARGIN);
    int const boxWidth = std::max(0, w - BOX_X);
    int y = MARGIN;
    for (juce::Component* box : { (juce::Component*) &m_type, (juce::Component*) &m_mid, (juce::Component*) &m_sub })
    {
        int const height = std::min(BOX_HEIGHT, std::max(0, getHeight() - y));
        box->setBounds(MARGIN + BOX_X, y, boxWidth, height);
        y = std::min(getHeight(), y + ROW_STEP);
    }
    m_owner.m_copyLink.setBounds(MARGIN + BOX_X, y, boxWidth, std::min(BOX_HEIGHT, std::max(0, getHeight() - y)));
}

std::shared_ptr<juce::PopupMenu> CTAComponent::Group::typeMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    menu->addItem(TYPE_INDIVIDUAL, "Individual", true, m_pContainer == nullptr);
    menu->addItem(TYPE_CONTAINER, "Container", true, m_pContainer != nullptr);
    return menu;
}

std::shared_ptr<juce::PopupMenu> CTAComponent::Group::subMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* shown = m_owner.m_pEditor->m_pCTA;
    char const* names[] = { "Low Range", "Mid Range", "High Range" };
    // Item numbers are the child index plus one, since a popup menu reserves 0 for "nothing
    // chosen". onSelectSub subtracts the one again.
    for (int i = 0; i < 3; ++i)
        menu->addItem(i + 1, names[i], true, m_pContainer != nullptr && m_pContainer->child(i) == shown);
    return menu;
}

juce::String CTAComponent::Group::subText() const
{
    if (m_pContainer == nullptr)
        return "Full Range";
    // The range is found by comparing the editor's pointer with the children; anything that is
    // neither low nor middle is reported as high.
    auto* shown = m_owner.m_pEditor->m_pCTA;
    if (shown == m_pContainer->child(CTAContainer::LOW))
        return "Low Range";
    if (shown == m_pContainer->child(CTAContainer::MIDDLE))
        return "Mid Range";
    return "High Range";
}

// Makes the group and the editor show the given rule. For a container the editor gets the child at
// m_subIndex, so a user looking at the mid range stays there when moving between containers.
void CTAComponent::Group::follow(CTA* inEffect)
{
    auto* editor = m_owner.m_pEditor;
    // Skipped only for the container already shown, for instance when moving between two sections
    // that both inherit a container master. A single rule never equals m_pContainer, which is null
    // then.
    if (inEffect == nullptr || inEffect != m_pContainer)
    {
        m_pContainer = dynamic_cast<CTAContainer*>(inEffect);
        CTA* shown = m_pContainer != nullptr ? m_pContainer->child(m_subIndex) : inEffect;
        // The editor is refreshed only for a different rule; whoever replaces the shown rule sets
        // this pointer to null first to force it.
        if (shown != editor->m_pCTA)
        {
            editor->m_pCTA = shown;
            editor->updateUI();
        }
    }
    updateUI();
}

void CTAComponent::Group::updateUI()
{
    auto& navigator = *m_owner.m_pNavigator;
    auto const sub = subText();
    m_type.setText(m_pContainer != nullptr ? "Container" : "Individual", false);
    // The end is raised to the start if it lies below: 60 to 50 is shown as 60 to 60, while the
    // stored values stay. A single rule shows 0 to 127 in a disabled box.
    m_mid.m_range = m_pContainer != nullptr ? juce::Range<int>(
                        m_pContainer->m_middleStart, std::max(m_pContainer->m_middleStart, m_pContainer->m_middleEnd))
                                            : juce::Range<int>(0, 127);
    m_mid.updateText();
    m_mid.setEnabled(m_pContainer != nullptr);
    m_sub.setText(sub, false);
    m_sub.setEnabled(m_pContainer != nullptr);

    auto* current = navigator.m_pCurrent;
    bool const inherits = current != nullptr && m_owner.workingRule(current) == nullptr;
    // Gives, for example, "Mid Range CTA (Section - Verse): Overrides" or "Full Range CTA (Track -
    // Bass)".
    juce::String title = sub + " CTA (";
    if (current != nullptr)
        title << "Section - " << current->m_name << "): " << (inherits ? "Inherits" : "Overrides");
    else
        title << "Track - " << m_owner.m_track.getName() << ")";
    auto& header = m_owner.m_editorPanel.m_title;
    header.m_title = title;
    header.setVisible(title.isNotEmpty());
    header.repaint();
    // Lays the panel out again after the header's visibility was set.
    m_owner.m_editorPanel.resized();
    m_owner.m_editorPanel.repaint();
    // For an inheriting section the pointers lead to the master, so editing here would change the
    // whole track. Both panels' contents are hidden instead.
    setVisible(!inherits);
    m_owner.m_pEditor->setVisible(!inherits);
}

// Takes ownership and destroys the rule it replaces. If the editor or the group points to that
// rule, the caller must reset those pointers before they are used again.
void CTAComponent::Group::setCurrentCTA(Style::Section* section, std::unique_ptr<CTA> rule)
{
    if (rule == nullptr)
        return;
    if (section == nullptr)
        m_owner.m_pMaster = std::move(rule);
    else
    {
        // emplace does not overwrite an existing entry, so the old rule has to be erased first.
        m_owner.m_sections.erase(section);
        m_owner.m_sections.emplace(section, std::move(rule));
    }
}

void CTAComponent::Group::onSelectType(int id)
{
    // Also covers 0, the result of a menu closed without a choice.
    if (id != TYPE_INDIVIDUAL && id != TYPE_CONTAINER)
        return;
    auto& navigator = *m_owner.m_pNavigator;
    bool currentChanged = false;
    for (auto* section : navigator.m_selected)
    {
        auto* rule = m_owner.workingRule(section);
        if (rule == nullptr)
            continue;
        auto* container = dynamic_cast<CTAContainer*>(rule);
        std::unique_ptr<CTA> replacement;
        // Keeps the middle child and drops low and high, so going to a container and back does not
        // restore them.
        if (id == TYPE_INDIVIDUAL && container != nullptr)
            replacement = container->child(CTAContainer::MIDDLE)->clone();
        else if (id == TYPE_CONTAINER && container == nullptr)
        {
            auto made = std::make_unique<CTAContainer>();
            // All three ranges start as copies of the single rule, each to be edited on its own.
            for (int i = 0; i < 3; ++i)
                made->setChild(i, rule->clone());
            replacement = std::move(made);
        }
        // The rule already has the wanted type and keeps its settings.
        if (replacement == nullptr)
            continue;
        // Compares rules, not sections: if the current section inherits and the master is selected
        // too, replacing the master also removes the rule being shown.
        if (rule == cta_dialog::ruleInEffect(m_owner, navigator.m_pCurrent))
        {
            // The editor and the group must let go of the rule before it is destroyed.
            m_owner.m_pEditor->m_pCTA = nullptr;
            m_pContainer = nullptr;
            currentChanged = true;
        }
        setCurrentCTA(section, std::move(replacement));
    }
    if (currentChanged)
        follow(cta_dialog::ruleInEffect(m_owner, navigator.m_pCurrent));
}

void CTAComponent::Group::onMidRange(juce::Range<int> const& range)
{
    for (auto* section : m_owner.m_pNavigator->m_selected)
        if (auto* container = dynamic_cast<CTAContainer*>(m_owner.workingRule(section)))
        {
            container->m_middleStart = range.getStart();
            container->m_middleEnd = range.getEnd();
        }
    updateUI();
}

void CTAComponent::Group::onSelectSub(int id)
{
    // The upper and lower limits keep id - 1 within the three children 0 to 2.
    if (id < 1 || id > 3 || m_pContainer == nullptr)
        return;
    auto* editor = m_owner.m_pEditor;
    auto* shown = m_pContainer->child(id - 1);
    // Remembered for follow, which opens the next container at the same range. No rule is changed
    // here, just the view.
    m_subIndex = id - 1;
    if (shown != editor->m_pCTA)
    {
        editor->m_pCTA = shown;
        editor->updateUI();
    }
    updateUI();
}
} // namespace vantelo::ui
