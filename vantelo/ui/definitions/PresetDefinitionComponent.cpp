/*
 * Collects the name, folder and property bits for saving an arranger preset and hands them back
 * through two references. One table drives the toggles: its order fixes their position on screen,
 * and each button carries its bit as a property. Two of the bits appear on two toggles, so clicks
 * and Select/Unselect all keep the disabled copy in step with the enabled one. onOK joins the bits
 * of the ticked toggles, refuses an empty choice or a protected name, and remembers the choice for
 * the next dialog.
 */
#include "vantelo/ui/definitions/PresetDefinitionComponent.h"
#include "vantelo/ui/main/ViewServices.h"

#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/ui/definitions/DefinitionRows.h"

namespace vantelo::ui
{
// The order counts: m_toggles uses the same indices, resized places the toggles by index, and the
// constants below name single entries and the start of a group. Inserting or moving a row means
// changing those constants and TOGGLES as well.
PresetDefinitionComponent::
    Property const
        PresetDefinitionComponent::
            PROPERTIES
                [TOGGLES] = {
                    { 0, "Style", 0x1 },     { 0, "Melody", 0x2 },
                    { 0, "Physical", 0x4 },  { 1, "Split Note", 0x40 },
                    { 1, "Octave", 0x80 },   { 1, "Chords", 0x2000 },
                    { 2, "Tempo", 0x8 },     { 2, "Transposition", 0x10 },
                    { 2, "Syncro", 0x100 },  { 2, "Pads", 0x4000 },
                    { 2, "Lyrics", 0x1000 }, { 2, "Key Note", 0x20 },
                    { 3, "Master", 0x400 },  { 3, "Style", 0x200 },
                    { 3, "Melody", 0x2 }, // the twin of the Fundamental one, never enabled
                    { 3, "Physical", 0x4 }, // likewise
                    { 3, "Pads", 0x10000 },  { 3, "Returns", 0x800 },
                };

namespace
{
namespace preset_definition
{
constexpr int MARGIN = 7;
constexpr int ROW_HEIGHT = 26;
constexpr int ROW_STEP = 33;
constexpr int LABEL_COLUMN = 180;
constexpr int HEADER_HEIGHT = 20;
constexpr int TOGGLE_STEP = 26;
constexpr int STYLE_TOGGLE = 0;
constexpr int STYLE_MIXER_TOGGLE = 13;
constexpr int MELODY_TWIN = 14;
constexpr int PHYSICAL_TWIN = 15;
constexpr int FIRST_ARRANGER = 6;
constexpr int FIRST_MIXER = 12;
char const* const FLAG_PROPERTY = "flag";

// False also when there is no arranger or it has no preset yet, so callers need no checks of their
// own.
bool hasStyle()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    return preset != nullptr && preset->m_pStyle != nullptr;
}
} // namespace preset_definition
} // namespace

PresetDefinitionComponent::PresetDefinitionComponent(juce::File& file, unsigned int& presetFlags, bool embedded)
    : m_file(file), m_flags(presetFlags), m_embedded(embedded)
{
    using namespace preset_definition;
    setName("Preset Definition");
    addAndMakeVisible(m_name);
    DefinitionRows::caption(m_nameLabel, "Name:", *this, m_name);
    // A directory means a new preset, whose name starts blank.
    if (!m_file.isDirectory())
        m_name.setText(m_file.getFileNameWithoutExtension(), false);
    if (!m_embedded)
    {
        addAndMakeVisible(m_directory);
        m_directory.setReadOnly(true);
        m_directory.setText(DefinitionRows::storedFolderOf(Resource::Preset, m_file), true);
        DefinitionRows::caption(m_directoryLabel, "Relative path:", *this, m_directory);
        addAndMakeVisible(m_browse);
        m_browse.addListener(this);
    }
    else
    {
        m_directory.setReadOnly(true);
    }

    kormi::ui::NetGroupComponent* groups[] = { &m_fundamental, &m_keyboard, &m_arranger, &m_mixer };
    char const* const titles[] = { "Fundamental", "Keyboard", "Arranger", "Mixer" };
    for (int i = 0; i < 4; ++i)
    {
        groups[i]->m_title = titles[i];
        addAndMakeVisible(*groups[i]);
    }

    // Zero stands for "no selection given", so the last choice takes its place, at first 0x33FF.
    // The assignment goes through the reference and thus reaches the opener's variable at once,
    // before OK.
    if (m_flags == 0)
        m_flags = m_lastFlags;
    for (auto const& property : PROPERTIES)
    {
        auto toggle = std::make_unique<juce::ToggleButton>(property.caption);
        // A JUCE var has no unsigned type, so the bit is kept as int and cast back in flagOf. The
        // highest one used, 0x10000, fits easily.
        toggle->getProperties().set(FLAG_PROPERTY, static_cast<int>(property.flag));
        // Entries that share a bit start in the same state, since both are tested against the same
        // flags.
        toggle->setToggleState((m_flags & property.flag) != 0, juce::dontSendNotification);
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
        m_toggles.push_back(std::move(toggle));
    }
    // Without a style there is nothing for these two to save. They are switched off as well as
    // disabled because onOK looks at the toggle state only, so a ticked but disabled toggle would
    // still add its bit.
    if (!hasStyle())
        for (int const i : { STYLE_TOGGLE, STYLE_MIXER_TOGGLE })
        {
            m_toggles[static_cast<size_t>(i)]->setToggleState(false, juce::dontSendNotification);
            m_toggles[static_cast<size_t>(i)]->setEnabled(false);
        }
    // The twins only mirror the Fundamental toggles; buttonClicked and selectAll set their state.
    m_toggles[MELODY_TWIN]->setEnabled(false);
    m_toggles[PHYSICAL_TWIN]->setEnabled(false);

    m_selectAll.setButtonText("Select/Unselect all");
    m_selectAll.m_justification = juce::Justification::topRight;
    m_selectAll.onClick = [this] { selectAll(); };
    addAndMakeVisible(m_selectAll);

    if (m_embedded)
    {
        m_noteGroup.m_title = "Note";
        addAndMakeVisible(m_noteGroup);
        m_note.setFont(m_note.getFont().withStyle(m_note.getFont().getStyleFlags() | juce::Font::italic));
        m_note.setJustificationType(juce::Justification::topLeft);
        m_note.setText("The current state of the Arranger will be saved as preset within the style data (Embedded).",
                       juce::dontSendNotification);
        addAndMakeVisible(m_note);
    }
    // The size comes last because setSize runs resized, which indexes all TOGGLES entries of
    // m_toggles.
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

// A button without the property yields 0, as an empty var converts to 0.
unsigned int PresetDefinitionComponent::flagOf(juce::Button const& toggle)
{
    return static_cast<unsigned int>(static_cast<int>(toggle.getProperties()[preset_definition::FLAG_PROPERTY]));
}

void PresetDefinitionComponent::selectAll()
{
    // Only toggles the performer can change count and change; a disabled twin follows its partner.
    bool anyOff = false;
    // One enabled toggle that is off is enough to turn everything on. With all but Master ticked,
    // the first click ticks Master and the second clears them all.
    for (auto const& toggle : m_toggles)
        anyOff = anyOff || (toggle->isEnabled() && !toggle->getToggleState());
    for (auto const& toggle : m_toggles)
        if (toggle->isEnabled())
            toggle->setToggleState(anyOff, juce::dontSendNotification);
    // The changes above are silent, so buttonClicked does not run for them and the twins are
    // matched here. The two style toggles have no enabled partner with their bit, so they stay off
    // when there is no style.
    for (auto const& twin : m_toggles)
        if (!twin->isEnabled())
            for (auto const& partner : m_toggles)
                if (partner->isEnabled() && flagOf(*partner) == flagOf(*twin))
                    twin->setToggleState(partner->getToggleState(), juce::dontSendNotification);
}

void PresetDefinitionComponent::resized()
{
    using namespace preset_definition;
    kormi::ui::ModalWindow::resized();
    int const w = std::max(getWidth() - 2 * MARGIN, 0);
    int const c = std::min(w, LABEL_COLUMN);
    int const x = c + MARGIN;
    int const f = w - c;
    // The right column starts half the width plus one margin further on. At the default width of
    // 620, f is 426, d is 220 and each column is 206 wide, so the right one ends at 613, one
    // margin from the edge.
    int const d = std::min(f, f / 2 + MARGIN);
    int const column = f - d;
    m_name.setBounds(x, MARGIN, f, ROW_HEIGHT);
    if (!m_embedded)
    {
        m_directory.setBounds(x, MARGIN + ROW_STEP, std::max(f - ROW_STEP, 0), ROW_HEIGHT);
        m_browse.setBounds(getWidth() - ROW_STEP, MARGIN + ROW_STEP, ROW_HEIGHT, ROW_HEIGHT);
    }
    // Embedded mode has no folder row, so everything below moves up by one row step.
    int const y1 = m_embedded ? MARGIN + ROW_STEP : MARGIN + 2 * ROW_STEP;
    int const y2 = y1 + 115;
    m_fundamental.setBounds(x, y1, column, HEADER_HEIGHT);
    m_keyboard.setBounds(x + d, y1, column, HEADER_HEIGHT);
    m_arranger.setBounds(x, y2, column, HEADER_HEIGHT);
    m_mixer.setBounds(x + d, y2, column, HEADER_HEIGHT);
    for (int i = 0; i < TOGGLES; ++i)
    {
        auto& toggle = *m_toggles[static_cast<size_t>(i)];
        // The first six toggles fill two columns of three: index 4 goes to the right column,
        // second row.
        if (i < FIRST_ARRANGER)
            toggle.setBounds(i < 3 ? x : x + d, y1 + 23 + (i % 3) * TOGGLE_STEP, column, ROW_HEIGHT);
        else
        {
            int const row = i < FIRST_MIXER ? i - FIRST_ARRANGER : i - FIRST_MIXER;
            toggle.setBounds(i < FIRST_MIXER ? x : x + d, y2 + 23 + row * TOGGLE_STEP, column, ROW_HEIGHT);
        }
    }
    int const inner = getHeight() - MARGIN;
    // The offset 179 is the end of the six-row columns: 23 + 6 * 26.
    m_selectAll.setBounds(x + d, y2 + 179, column, std::max(inner - (y2 + 179), 0));
    m_noteGroup.setBounds(MARGIN, y2 + 193, w, HEADER_HEIGHT);
    m_note.setBounds(MARGIN, y2 + 216, w, 52);
}

void PresetDefinitionComponent::buttonClicked(juce::Button* b)
{
    if (b == &m_browse)
    {
        auto const chosen = ViewServices::of(this).chooseFolder(
            "Preset Directory", "Please select the directory in which the preset will be created",
            Resource::relativeToAbsolute(Resource::Preset, m_directory.getText()));
        // An empty File means the chooser was cancelled, and the folder stays as it was.
        if (chosen == juce::File())
            return;
        if (!Resource::isContained(Resource::Preset, chosen))
        {
            DefinitionRows::inputError(m_directoryLabel, "The folder must lie inside the working folder of its kind");
            return;
        }
        m_directory.setText(Resource::absoluteToRelative(Resource::Preset, chosen), true);
        return;
    }
    if (b->getProperties().contains(preset_definition::FLAG_PROPERTY))
    {
        auto const flag = flagOf(*b);
        // The twin must follow its partner because onOK joins the bits of both. If Melody were
        // unticked while its twin stayed on, 0x2 would still be saved.
        if (flag == 0x2 || flag == 0x4)
            for (auto const& toggle : m_toggles)
                if (toggle.get() != b && flagOf(*toggle) == flag)
                    toggle->setToggleState(b->getToggleState(), juce::dontSendNotification);
        return;
    }
    kormi::ui::ModalWindow::buttonClicked(b);
}

bool PresetDefinitionComponent::onOK()
{
    auto const name = m_name.getText();
    if (!DefinitionRows::checkNameAndFolder(name, m_nameLabel, Resource::Preset, m_directory.getText(),
                                            m_directoryLabel))
        return false;
    auto const folder = Resource::relativeToAbsolute(Resource::Preset, m_directory.getText());
    // Checked before m_file is touched. The protected file has another extension, so the overwrite
    // question for the .json file would not notice it.
    if (folder.getChildFile(name + ".pjson").exists())
    {
        DefinitionRows::message(
            "File Already Exists",
            "A preset with that name already exists and its protected so it should not be overwritten.\n"
            "Please choose a different name for your preset.");
        return false;
    }
    m_file = folder.getChildFile(name + ".json");
    unsigned int chosen = 0;
    // The bits are joined with OR, so a pair sharing a bit counts once. Style and Tempo ticked
    // give 0x1 | 0x8 = 0x9.
    for (auto const& toggle : m_toggles)
        if (toggle->getToggleState())
            chosen |= flagOf(*toggle);
    m_flags = chosen;
    if (chosen == 0)
    {
        DefinitionRows::message("Invalid Preset", "You need to select at least one property to save");
        return false;
    }
    // Only a non-zero choice gets here, so the constructor's fallback for zero never picks up
    // another zero from this dialog.
    m_lastFlags = chosen;
    // An embedded preset does not go into this file, so the question is skipped.
    return m_embedded || confirmFileOverwrite(m_file);
}
} // namespace vantelo::ui
