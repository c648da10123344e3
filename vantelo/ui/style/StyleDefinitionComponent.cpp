#include "vantelo/ui/style/StyleDefinitionComponent.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include "kormi/Highlander.h"
#include "kormi/midi/TimeSignature.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/definitions/DefinitionRows.h"

#include <spdlog/spdlog.h>

#include <climits>

namespace vantelo::ui
{
namespace
{
namespace style_definition
{
constexpr int MARGIN = 7;
constexpr int ROW_HEIGHT = 26;
constexpr int ROW_STEP = 33;
constexpr int LABEL_COLUMN = 120;
constexpr int HEADER_HEIGHT = 20;
constexpr int GROUP_GAP = 14;
constexpr int FILTER_HEIGHT = 180;
constexpr unsigned FILTER_KINDS = MidiEventsFilterComponent::NOTES | MidiEventsFilterComponent::CONTROLLERS;
constexpr unsigned PROGRAM_CHANGE = 131;
constexpr unsigned VOLUME = 132;
constexpr unsigned PAN = 134;
constexpr char const* INHERIT = "inherit style";

/** Ticks of one measure of a signature at a resolution. */
unsigned measureTicks(unsigned ppq, kormi::midi::TimeSignature const& signature)
{
    return ppq * 4u * (unsigned) signature.m_numerator / (unsigned) signature.m_denominator;
}

int currentTempo()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    return preset != nullptr ? (int) preset->m_tempo : 0;
}

Style* arrangerStyle()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    return preset != nullptr ? preset->m_pStyle.get() : nullptr;
}
} // namespace style_definition
} // namespace

// ---- StyleDefinitionComponent ------------------------------------------------------------

StyleDefinitionComponent::StyleDefinitionComponent(Style* style, Resource::Type type) : m_pStyle(style), m_type(type)
{
    using namespace style_definition;
    setName("Style Definition");
    m_snapshot = [] {
        if (auto* history = UndoStyle::instance())
            history->snapshot();
    };

    m_editMode = !m_pStyle->m_file.isDirectory();

    m_attributesGroup.m_title = "Style Attributes";
    addAndMakeVisible(m_attributesGroup);
    addAndMakeVisible(m_name);
    DefinitionRows::caption(m_nameLabel, "Name:", *this, m_name);

    addAndMakeVisible(m_path);
    m_path.setReadOnly(true);
    m_path.setText(DefinitionRows::storedFolderOf(m_type, m_pStyle->m_file), juce::dontSendNotification);
    DefinitionRows::caption(m_pathLabel, "Relative path:", *this, m_path);
    addAndMakeVisible(m_folder);
    m_folder.addListener(this);

    m_dedicatedReturns = (m_pStyle->m_structureFlags & Style::STRUCTURE_OWN_RETURNS) != 0;
    m_returns.setText(m_dedicatedReturns ? DEDICATED_TEXT : SHARED_TEXT, false);
    m_returns.m_menuProvider = [this] { return getReturnsMenu(); };
    m_returns.m_onResult = [this](int id) { onSelectReturns(id); };
    addAndMakeVisible(m_returns);
    DefinitionRows::caption(m_returnsLabel, "Return Effects:", *this, m_returns);

    m_chord = m_pStyle->m_chord;
    addAndMakeVisible(m_chordSelector);
    m_chordSelector.update();
    DefinitionRows::caption(m_chordLabel, "Root chord:", *this, m_chordSelector);

    m_timeSignature.m_editable = true;
    m_timeSignature.m_allowInherit = true;
    addAndMakeVisible(m_timeSignature);
    DefinitionRows::caption(m_timeSignatureLabel, "Time signature:", *this, m_timeSignature);

    m_tempo.m_editable = true;
    m_tempo.m_allowInherit = true;
    if (m_editMode)
    {
        int const tempo = currentTempo();
        m_tempo.setText(tempo == 0 ? juce::String(INHERIT_STYLE) : juce::String(tempo), false);
    }
    addAndMakeVisible(m_tempo);
    DefinitionRows::caption(m_tempoLabel, "Tempo:", *this, m_tempo);

    m_ppq.m_ppq = (int) m_pStyle->m_ppq;
    m_ppq.setText(juce::String(m_pStyle->m_ppq), false);
    addAndMakeVisible(m_ppq);
    DefinitionRows::caption(m_ppqLabel, "PPQ:", *this, m_ppq);

    if (m_editMode)
    {
        m_name.setText(m_pStyle->m_file.getFileNameWithoutExtension(), juce::dontSendNotification);
        for (juce::Component* c :
             std::initializer_list<juce::Component*> { &m_name, &m_folder, &m_ppq, &m_tempo, &m_timeSignature })
            c->setEnabled(false);
    }
    else
    {
        // A new style's tracks keep their own program, volume and pan.
        for (auto const id : { PROGRAM_CHANGE, VOLUME, PAN })
            m_pStyle->m_eventsFilter.clear(id);
    }

    m_eventsFilter = m_pStyle->m_eventsFilter;
    m_eventsGroup.m_title = "Midi Events Received By Tracks";
    addAndMakeVisible(m_eventsGroup);
    m_pEventsTable = std::make_unique<MidiEventsFilterComponent>(&m_eventsFilter, FILTER_KINDS);
    addAndMakeVisible(*m_pEventsTable);

    m_padGroup.m_title = "Pad Specialization";
    addAndMakeVisible(m_padGroup);
    auto const options = m_pStyle->m_flags;
    m_usedAsPad.setToggleState((options & Style::FLAG_PAD) != 0, juce::dontSendNotification);
    m_usedAsPad.setEnabled(!m_editMode);
    m_synchronized.setToggleState((options & Style::FLAG_SYNCHRONIZED) != 0, juce::dontSendNotification);
    m_oneShot.setToggleState((options & Style::FLAG_ONE_SHOT) != 0, juce::dontSendNotification);
    m_startOnMeasure.setToggleState((options & Style::FLAG_START_ON_MEASURE) != 0, juce::dontSendNotification);
    for (auto* box : { &m_usedAsPad, &m_synchronized, &m_oneShot, &m_startOnMeasure })
    {
        addAndMakeVisible(*box);
        box->addListener(this);
    }
    for (auto* box : { &m_synchronized, &m_oneShot, &m_startOnMeasure })
        box->setEnabled(m_usedAsPad.getToggleState());

    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

StyleDefinitionComponent::~StyleDefinitionComponent() = default;

std::shared_ptr<juce::PopupMenu> StyleDefinitionComponent::getReturnsMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    menu->addItem(RETURNS_SHARED, SHARED_TEXT);
    menu->addItem(RETURNS_DEDICATED, DEDICATED_TEXT);
    return menu;
}

void StyleDefinitionComponent::onSelectReturns(int id)
{
    if (id != RETURNS_SHARED && id != RETURNS_DEDICATED)
        return;
    m_dedicatedReturns = id == RETURNS_DEDICATED;
    m_returns.setText(m_dedicatedReturns ? DEDICATED_TEXT : SHARED_TEXT, false);
}

void StyleDefinitionComponent::onSelectChord(void*, Chord const* chord)
{
    if (chord == nullptr)
        return;
    m_chord = *chord;
    m_chordSelector.update();
}

Chord const* StyleDefinitionComponent::getSelectedChord(void*)
{
    return &m_chord;
}

uint32_t StyleDefinitionComponent::padOptions() const
{
    uint32_t options = 0;
    if (m_usedAsPad.getToggleState())
        options |= Style::FLAG_PAD;
    if (m_oneShot.getToggleState())
        options |= Style::FLAG_ONE_SHOT;
    if (m_synchronized.getToggleState())
        options |= Style::FLAG_SYNCHRONIZED;
    if (m_startOnMeasure.getToggleState())
        options |= Style::FLAG_START_ON_MEASURE;
    return options;
}

void StyleDefinitionComponent::padToggled()
{
    bool const pad = m_usedAsPad.getToggleState();
    m_type = pad ? Resource::Pad : Resource::Style;
    m_path.setText("/", juce::dontSendNotification);
    spdlog::error(PATH_RESET_LOG);
    for (auto* box : { &m_synchronized, &m_oneShot, &m_startOnMeasure })
        box->setEnabled(pad);
}

void StyleDefinitionComponent::buttonClicked(juce::Button* b)
{
    if (b == &m_usedAsPad)
    {
        padToggled();
        return;
    }
    if (b == &m_synchronized || b == &m_oneShot || b == &m_startOnMeasure)
        return;
    if (b != &m_folder)
    {
        kormi::ui::ModalWindow::buttonClicked(b);
        return;
    }
    auto const start = Resource::relativeToAbsolute(m_type, m_path.getText());
    auto const chosen = ViewServices::of(this).chooseFolder(
        "Style Directory", "Please select the directory in which the style will be created", start);
    if (chosen == juce::File())
        return;
    if (!Resource::isContained(m_type, chosen))
    {
        DefinitionRows::inputError(m_pathLabel, "The folder must lie inside the working folder of its kind");
        return;
    }
    m_path.setText(Resource::absoluteToRelative(m_type, chosen), juce::sendNotification);
}

std::optional<int> StyleDefinitionComponent::parseInteger(juce::String const& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    if (!juce::CharacterFunctions::isDigit(*p))
        return std::nullopt;
    long long value = 0;
    for (; juce::CharacterFunctions::isDigit(*p); ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > (long long) INT_MAX + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return (int) value;
}

std::optional<int> StyleDefinitionComponent::parseTempo(juce::String const& text)
{
    auto const trimmed = text.trim();
    if (trimmed.equalsIgnoreCase(style_definition::INHERIT))
        return 0;
    auto const value = parseInteger(trimmed);
    if (!value || *value < MIN_TEMPO || *value > MAX_TEMPO)
        return std::nullopt;
    return value;
}

bool StyleDefinitionComponent::onOK()
{
    using namespace style_definition;
    auto const options = padOptions();
    if ((options & Style::FLAG_PAD) != 0)
    {
        if (m_pStyle->m_tracks.size() > 1)
        {
            DefinitionRows::message("Invalid Input", "Styles with more than one track cannot be used as pads");
            return false;
        }
        auto sections = m_pStyle->m_sections.size();
        if (!m_pStyle->m_sections.empty() && m_pStyle->m_sections.front()->m_kind == EVENTS_BASE_KIND)
            --sections;
        if (sections >= 2)
        {
            DefinitionRows::message("Invalid Input", "Styles with more than one sections cannot be used as pads");
            return false;
        }
    }

    if (m_editMode && m_snapshot)
        m_snapshot();

    m_pStyle->m_flags = options;
    if (!m_editMode)
    {
        auto const name = m_name.getText();
        if (!DefinitionRows::checkNameAndFolder(name, m_nameLabel, m_type, m_path.getText(), m_pathLabel))
            return false;
        m_pStyle->m_file = Resource::relativeToAbsolute(m_type, m_path.getText()).getChildFile(name + ".mid");
    }
    m_pStyle->m_chord = m_chord;
    m_pStyle->m_eventsFilter = m_eventsFilter;

    if (!m_editMode)
    {
        kormi::midi::TimeSignature signature;
        auto const signatureText = m_timeSignature.m_textButton.getButtonText().trim();
        bool const inheritSignature = signatureText.equalsIgnoreCase(INHERIT);
        if (inheritSignature || !signature.parse(signatureText))
        {
            // A new style has no parent to inherit from: its measures would have no length.
            DefinitionRows::inputError(m_timeSignatureLabel, "Not valid time signature");
            return false;
        }
        auto const tempo = parseTempo(m_tempo.m_textButton.getButtonText());
        if (!tempo || *tempo == 0)
        {
            DefinitionRows::inputError(m_tempoLabel, TEMPO_ERROR);
            return false;
        }
        if (!confirmFileOverwrite(m_pStyle->m_file))
            return false;
        buildSkeleton(signature, *tempo);
    }
    applyReturns();
    return true;
}

void StyleDefinitionComponent::buildSkeleton(kormi::midi::TimeSignature const& signature, int tempo)
{
    using namespace style_definition;
    auto& style = *m_pStyle;
    int const log2Denominator = juce::roundToInt(std::log2((double) signature.m_denominator));
    juce::uint8 const signatureBytes[] = {
        0xff, 0x58, 0x04, (juce::uint8) signature.m_numerator, (juce::uint8) log2Denominator, 1, 96
    };
    for (auto const& message : { juce::MidiMessage(signatureBytes, (int) sizeof(signatureBytes), 0.0),
                                 juce::MidiMessage::tempoMetaEvent(60000000 / tempo).withTimeStamp(0.0) })
    {
        auto* holder = style.m_events.addEvent(message);
        if (kormi::midi::Instructions::handles(holder))
            style.m_instructions.insert(holder);
    }

    if (m_ppq.m_ppq > 0 && (unsigned) m_ppq.m_ppq != style.m_ppq)
        style.m_ppq = (unsigned) m_ppq.m_ppq;

    if (auto* base = style.addSection("EvBase", 1, 1, signature))
        base->m_kind = EVENTS_BASE_KIND;
    style.addSection("Main", 2, 1, signature);
    style.ensureLastSectionEcho();

    style.m_pCurrentSection = nullptr;
    for (auto* section : style.m_sections)
        if (section->m_kind != EVENTS_BASE_KIND)
        {
            style.m_pCurrentSection = section;
            break;
        }
    if (style.m_pCurrentSection == nullptr && !style.m_sections.empty())
        style.m_pCurrentSection = style.m_sections.front();

    auto track = std::make_unique<Track>();
    track->setChannel(1, true);
    track->setCTA(new CTANShift(), nullptr);
    style.addTrack(track.release(), false);

    style.m_structureFlags |= Style::STRUCTURE_EVENTS_BASE;
    if (!style.m_sections.empty())
        style.m_baseLastTick = (int) style.m_sections.front()->m_end - 1;
    else
        style.m_baseLastTick = (int) measureTicks(style.m_ppq, signature) - 1;
}

void StyleDefinitionComponent::retargetSends(Style& style, AudioSource const& from, AudioSource const& to)
{
    auto const& fromBuses = from.getChildren();
    auto const& toBuses = to.getChildren();
    for (auto* track : style.m_tracks)
    {
        std::vector<std::pair<AudioSource::Return*, AudioSource::Return*>> moves;
        for (auto const& send : track->getSends())
        {
            auto const it = std::find(fromBuses.begin(), fromBuses.end(), static_cast<AudioSource*>(send->m_pReturn));
            if (it == fromBuses.end())
                continue;
            auto const k = (size_t) std::distance(fromBuses.begin(), it);
            if (k < toBuses.size())
                moves.emplace_back(send->m_pReturn, dynamic_cast<AudioSource::Return*>(toBuses[k]));
        }
        if (!moves.empty())
            track->retargetSends(moves);
    }
}

void StyleDefinitionComponent::applyReturns()
{
    auto& style = *m_pStyle;
    bool const own = (style.m_structureFlags & Style::STRUCTURE_OWN_RETURNS) != 0;
    if (m_dedicatedReturns == own)
        return;
    if (m_dedicatedReturns)
    {
        auto previous = std::move(style.m_pOwnReturns);
        auto returns = AudioSource::Returns::createDefault(Style::RETURNS_NAME);
        // Attached (and prepared with the tree) before any send reaches it.
        returns->setAudioParent(style.getAudioParent(), -1);
        if (AudioSource::m_pReturns != nullptr)
            retargetSends(style, *AudioSource::m_pReturns, *returns);
        if (previous != nullptr)
        {
            retargetSends(style, *previous, *returns);
            previous->setAudioParent(nullptr, -1);
            previous->deleteSources();
        }
        style.m_pOwnReturns = std::move(returns);
        style.m_structureFlags |= Style::STRUCTURE_OWN_RETURNS;
    }
    else
    {
        if (style.m_pOwnReturns != nullptr && AudioSource::m_pReturns != nullptr)
            retargetSends(style, *style.m_pOwnReturns, *AudioSource::m_pReturns);
        style.m_structureFlags &= ~Style::STRUCTURE_OWN_RETURNS;
        if (auto returns = std::move(style.m_pOwnReturns))
        {
            returns->setAudioParent(nullptr, -1);
            returns->deleteSources();
        }
    }
}

void StyleDefinitionComponent::resized()
{
    using namespace style_definition;
    kormi::ui::ModalWindow::resized();
    int const w = std::max(getWidth() - 2 * MARGIN, 0);
    int const left = MARGIN;
    int const right = MARGIN + w;
    int const field = left + LABEL_COLUMN + MARGIN;
    int y = MARGIN;
    m_attributesGroup.setBounds(left, y, w, HEADER_HEIGHT);
    y += HEADER_HEIGHT + MARGIN;
    m_name.setBounds(field, y, std::max(right - field, 0), ROW_HEIGHT);
    y += ROW_STEP;
    m_path.setBounds(field, y, std::max(right - ROW_STEP - field, 0), ROW_HEIGHT);
    m_folder.setBounds(right - ROW_HEIGHT, y, ROW_HEIGHT, ROW_HEIGHT);
    y += ROW_STEP;
    m_returns.setBounds(field, y, std::max(right - field, 0), ROW_HEIGHT);
    y += ROW_STEP;

    int const leftWidth = w / 2 + 3;
    int const rightStart = left + leftWidth;
    int const rightWidth = right - rightStart;
    int const fieldWidth = std::max(rightWidth - LABEL_COLUMN, 0);
    m_chordSelector.setBounds(left + LABEL_COLUMN, y, fieldWidth, ROW_HEIGHT);
    m_tempo.setBounds(rightStart + LABEL_COLUMN, y, fieldWidth, ROW_HEIGHT);
    y += ROW_STEP;
    m_timeSignature.setBounds(left + LABEL_COLUMN, y, fieldWidth, ROW_HEIGHT);
    m_ppq.setBounds(rightStart + LABEL_COLUMN, y, fieldWidth, ROW_HEIGHT);
    y += ROW_HEIGHT + GROUP_GAP;

    m_eventsGroup.setBounds(left, y, w, HEADER_HEIGHT);
    y += HEADER_HEIGHT + MARGIN;
    m_pEventsTable->setBounds(field, y, std::max(right - field, 0), FILTER_HEIGHT);
    y += FILTER_HEIGHT + GROUP_GAP;
    m_padGroup.setBounds(left, y, w, HEADER_HEIGHT);
    y += HEADER_HEIGHT + MARGIN;
    m_usedAsPad.setBounds(field, y, std::max(right - field, 0), ROW_HEIGHT);
    y += ROW_STEP;
    int const column = std::max((right - field - 2 * MARGIN) / 3, 0);
    m_synchronized.setBounds(field, y, column, ROW_HEIGHT);
    m_oneShot.setBounds(field + column + MARGIN, y, column, ROW_HEIGHT);
    m_startOnMeasure.setBounds(field + 2 * (column + MARGIN), y, column, ROW_HEIGHT);
}

// ---- StyleSectionDefinitionComponent -----------------------------------------------------

namespace
{
namespace section_definition
{
constexpr int MARGIN = 7;
constexpr int ROW_HEIGHT = 26;
constexpr int ROW_STEP = 33;
constexpr int LABEL_COLUMN = 130;
constexpr int RESERVED_KIND = 100000;

int echoMeasures(Style::Section const* section)
{
    return section != nullptr && section->m_pEcho != nullptr ? (int) section->m_pEcho->getMeasuresCount(false) : 0;
}
} // namespace section_definition
} // namespace

StyleSectionDefinitionComponent::Result::Result(Style::Section* s)
    : name(s->m_name), measures((int) s->getMeasuresCount(false)), echoes(section_definition::echoMeasures(s)),
      section(s), existing(true)
{
}

bool StyleSectionDefinitionComponent::offered(Style::Section const* section)
{
    return section->m_kind != StyleDefinitionComponent::EVENTS_BASE_KIND
           && section->m_kind != section_definition::RESERVED_KIND;
}

StyleSectionDefinitionComponent::StyleSectionDefinitionComponent(Result& result) : m_pResult(&result)
{
    setName("New Section Definition");
    addAndMakeVisible(m_name);
    m_name.setText(result.name, juce::dontSendNotification);
    DefinitionRows::caption(m_nameLabel, "Name:", *this, m_name);

    addAndMakeVisible(m_clone);
    m_clone.setEnabled(!result.existing);
    DefinitionRows::caption(m_cloneLabel, "Clone:", *this, m_clone);

    addAndMakeVisible(m_measures);
    m_measures.setText(juce::String(result.measures), juce::dontSendNotification);
    m_measures.setEnabled(!result.existing);
    DefinitionRows::caption(m_measuresLabel, "Measures:", *this, m_measures);

    addAndMakeVisible(m_echoes);
    m_echoes.setText(juce::String(result.echoes), juce::dontSendNotification);
    m_echoes.setEnabled(!result.existing);
    DefinitionRows::caption(m_echoesLabel, "Echoes:", *this, m_echoes);

    m_clone.m_menuProvider = [this] { return getCloneMenu(); };
    m_clone.m_onResult = [this](int id) { onSelectSectionClone(id); };
    m_clone.setText("None", false);

    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

void StyleSectionDefinitionComponent::show(Result& result, std::function<void(int)> callback)
{
    kormi::ui::ModalWindow::show(new StyleSectionDefinitionComponent(result), std::move(callback), true);
}

std::vector<Style*> StyleSectionDefinitionComponent::otherStyles() const
{
    auto* edited = style_definition::arrangerStyle();
    std::vector<Style*> styles;
    auto* page = StyleEditorComponent::instance();
    auto const open = page != nullptr ? page->openStyles() : std::vector<Style*>();
    for (auto* style : open)
        if (style != nullptr && style != edited)
            styles.push_back(style);
    return styles;
}

std::shared_ptr<juce::PopupMenu> StyleSectionDefinitionComponent::getCloneMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    menu->addItem(NONE_ID, "None");
    menu->addSeparator();
    int id = 1;
    if (auto* edited = style_definition::arrangerStyle())
        for (auto* section : edited->m_sections)
        {
            if (offered(section))
                menu->addItem(id, section->m_name);
            ++id;
        }
    for (auto* style : otherStyles())
    {
        menu->addSeparator();
        for (auto* section : style->m_sections)
        {
            if (offered(section))
                menu->addItem(id, style->m_file.getFileName() + ": " + section->m_name);
            ++id;
        }
    }
    return menu;
}

void StyleSectionDefinitionComponent::showClone(Style* style, Style::Section* section, bool withFile)
{
    m_pCloneStyle = style;
    m_pCloneSection = section;
    m_clone.setText(withFile ? style->m_file.getFileName() + ": " + section->m_name : section->m_name, false);
    m_measures.setText(juce::String((int) section->getMeasuresCount(false)), juce::sendNotification);
    m_echoes.setText(juce::String(section_definition::echoMeasures(section)), juce::sendNotification);
}

void StyleSectionDefinitionComponent::onSelectSectionClone(int id)
{
    if (id == 0)
        return;
    m_measures.setEnabled(id == NONE_ID);
    m_echoes.setEnabled(id == NONE_ID);
    if (id == NONE_ID)
    {
        m_pCloneStyle = nullptr;
        m_pCloneSection = nullptr;
        m_clone.setText("None", false);
        return;
    }
    auto* edited = style_definition::arrangerStyle();
    int const own = edited != nullptr ? (int) edited->m_sections.size() : 0;
    if (id <= own)
    {
        showClone(edited, edited->m_sections[(size_t) (id - 1)], false);
        return;
    }
    int remainder = id - own;
    for (auto* style : otherStyles())
    {
        int const count = (int) style->m_sections.size();
        if (remainder <= count)
        {
            showClone(style, style->m_sections[(size_t) (remainder - 1)], true);
            return;
        }
        remainder -= count;
    }
}

bool StyleSectionDefinitionComponent::onOK()
{
    auto const name = m_name.getText();
    if (name.isEmpty())
    {
        DefinitionRows::inputError(m_nameLabel, "Cannot be empty");
        return false;
    }
    auto* edited = style_definition::arrangerStyle();
    if (edited != nullptr)
        for (auto* section : edited->m_sections)
            if (section->m_name == name && section != m_pResult->section)
            {
                DefinitionRows::inputError(m_nameLabel, "A section with that name already exists");
                return false;
            }
    m_pResult->name = name;
    m_pResult->cloneSection = m_pCloneSection;
    m_pResult->cloneStyle = m_pCloneStyle != nullptr ? m_pCloneStyle : edited;

    auto const measures = StyleDefinitionComponent::parseInteger(m_measures.getText());
    if (!measures)
    {
        DefinitionRows::inputError(m_measuresLabel, m_measures.getText() + " is not a valid number");
        return false;
    }
    if (*measures < 1)
    {
        DefinitionRows::inputError(m_measuresLabel, "Section measures should be greater than zero");
        return false;
    }
    if (*measures > MAX_MEASURES)
    {
        DefinitionRows::inputError(m_measuresLabel,
                                   "Sections hold at most " + juce::String(MAX_MEASURES) + " measures");
        return false;
    }
    m_pResult->measures = *measures;

    auto const echoes = StyleDefinitionComponent::parseInteger(m_echoes.getText());
    if (!echoes)
    {
        DefinitionRows::inputError(m_echoesLabel, m_echoes.getText() + " is not a valid number");
        return false;
    }
    if (*echoes > MAX_MEASURES)
    {
        DefinitionRows::inputError(m_echoesLabel, "Echoes hold at most " + juce::String(MAX_MEASURES) + " measures");
        return false;
    }
    m_pResult->echoes = *echoes < 1 ? 0 : *echoes;
    return true;
}

void StyleSectionDefinitionComponent::resized()
{
    using namespace section_definition;
    kormi::ui::ModalWindow::resized();
    int const field = MARGIN + LABEL_COLUMN + MARGIN;
    int const width = std::max(getWidth() - MARGIN - field, 0);
    int y = MARGIN;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &m_name, &m_clone, &m_measures, &m_echoes })
    {
        c->setBounds(field, y, width, ROW_HEIGHT);
        y += ROW_STEP;
    }
}
} // namespace vantelo::ui
