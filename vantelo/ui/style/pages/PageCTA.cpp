/*
 * Shows the transposition rule of a header's track and changes it from a menu, a chord selector or
 * a dialog. Menu and chord picks both go through multiSet(), which takes the snapshot first and
 * then runs one closure per track, looking the rule up again with currentRule() for each.
 * updateUI() and paint() read the same track state and so agree on showing the controls, a text
 * with the dialog button, or a text alone. sourcePropertyChanged() posts its refresh when it is
 * called off the message thread.
 */
#include "vantelo/ui/style/pages/PageCTA.h"
#include "vantelo/ui/main/ViewServices.h"

#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/CTAComponent.h"

#include <algorithm>
#include <utility>

namespace vantelo::ui
{
TrackComponent::PageCTA::PageCTA(TrackComponent& header) : Page(header)
{
    auto* parent = m_header.m_pParent;
    m_rule.m_fontHeight = 13.0f;
    m_rule.m_backgroundColour = parent->getControlBackgroundColour();
    m_rule.m_menuProvider = [this] { return getCTAMenu(); };
    m_rule.m_onResult = [this](int id) { onSelectCTA(id); };
    addAndMakeVisible(m_rule);
    m_chordLabel.setText("Root Chord:", juce::dontSendNotification);
    m_chordLabel.setFont(juce::Font(13.0f));
    m_chordLabel.setJustificationType(juce::Justification::centredRight);
    m_chord.m_fontHeight = 15.0f;
    m_chord.m_backgroundColour = parent->getControlBackgroundColour();
    addAndMakeVisible(m_chord);
    m_chordLabel.attachToComponent(&m_chord, true);
    addAndMakeVisible(m_chordLabel);
    m_advanced.setFont(juce::Font(14.0f, juce::Font::underlined), false, juce::Justification::centred);
    m_advanced.onClick = [this] { openAdvanced(); };
    addAndMakeVisible(m_advanced);
    updateUI();
}

// A null-key entry that holds no rule counts as missing, so the default is used then too. The
// result can still be null, and the track keeps ownership of it.
CTA* TrackComponent::PageCTA::currentRule(Track const& track)
{
    if (auto const it = track.m_ctas.find(nullptr); it != track.m_ctas.end() && it->second != nullptr)
        return it->second.get();
    return track.m_pCTA.get();
}

juce::String TrackComponent::PageCTA::ruleText(CTA const& rule)
{
    return "CTA: " + CTAComponent::Instance::typeText(rule);
}

void TrackComponent::PageCTA::updateUI()
{
    auto* track = m_header.m_pTrack;
    bool const loops = track != nullptr && track->hasAudioLoops();
    // One section rule is enough to hide the menu and chord, since they edit a single rule; the
    // dialog button stays. Audio loops hide the button as well.
    bool const shown = track != nullptr && track->m_ctas.empty() && !loops;
    m_rule.setVisible(shown);
    m_chordLabel.setVisible(shown);
    m_chord.setVisible(shown);
    m_advanced.setVisible(track != nullptr && !loops);
    // Comes before the early return because the text drawn by paint() depends on the same state as
    // the visibility.
    repaint();
    if (!shown)
        return;
    auto const* rule = currentRule(*track);
    m_rule.setText(rule != nullptr ? ruleText(*rule) : juce::String("CTA: "), false);
    m_chord.update();
}

void TrackComponent::PageCTA::paint(juce::Graphics& g)
{
    g.fillAll(m_header.m_pParent->getParentBackgroundColour());
    auto* track = m_header.m_pTrack;
    if (track == nullptr)
        return;
    char const* text = track->hasAudioLoops() ? AUDIO_LOOPS_TEXT : !track->m_ctas.empty() ? MULTIPLE_TEXT : nullptr;
    if (text == nullptr)
        return;
    g.setColour(juce::Colours::white);
    g.setFont(13.0f);
    g.drawFittedText(text, getLocalBounds().reduced(7), juce::Justification::topLeft, 5, 1.0f);
}

void TrackComponent::PageCTA::resized()
{
    // A page of 200 by 100 gives w = 190, y1 = 32 and r = 63: the menu is at (5, 5), the chord box
    // at (81, 32) with width 114, and the button at (125, 59). The 76 pixels left of the chord box
    // hold its attached label.
    int const w = std::max(getWidth() - 10, 0);
    int const h = std::max(getHeight() - 10, 0);
    int const y1 = 5 + std::min(h, 27);
    int const r = h - std::min(h, 27);
    m_rule.setBounds(5, 5, w, 22);
    m_chord.setBounds(5 + std::min(w, 76), y1, w - std::min(w, 76), 22);
    // 70 wide: "Advanced" at 14 points does not fit into 60.
    m_advanced.setBounds(getWidth() - 75, y1 + std::min(r, 27), 70, 22);
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PageCTA::getCTAMenu() const
{
    return CTAComponent::Instance::ruleMenu(m_header.m_pTrack != nullptr ? currentRule(*m_header.m_pTrack) : nullptr);
}

void TrackComponent::PageCTA::multiSet(std::function<void(Track*)> const& change)
{
    auto* parent = m_header.m_pParent;
    // Taken once, before the first change, so a single undo step covers all the tracks changed
    // below.
    parent->snapshot();
    auto* header = findParentComponentOfClass<TrackComponent>();
    if (header == nullptr)
        header = &m_header;
    auto* selection = parent->selectedItemSet();
    // A header outside the selection changes its own track only, even while others are selected.
    if (selection != nullptr && selection->isSelected(header))
    {
        for (auto* selected : *selection)
        {
            if (selected->m_pTrack == nullptr)
                continue;
            change(selected->m_pTrack);
            // The other headers have pages of their own showing the changed rule, so each is
            // refreshed here and not just this one.
            for (auto* page : selected->pages())
                if (auto* cta = dynamic_cast<PageCTA*>(page))
                    cta->updateUI();
        }
        return;
    }
    if (m_header.m_pTrack != nullptr)
        change(m_header.m_pTrack);
    updateUI();
}

void TrackComponent::PageCTA::onSelectCTA(int id)
{
    // JUCE reports 0 for a menu dismissed without a choice; returning here avoids an empty undo
    // step.
    if (id == 0)
        return;
    // Each new rule is made from the rule its own track has now, not from the one shown here. A
    // track without a rule, or an id that yields none, leaves that track as it was.
    multiSet([id](Track* track) {
        auto const* current = currentRule(*track);
        if (current == nullptr)
            return;
        if (auto made = CTAComponent::Instance::createFromId(id, *current))
            track->setCTA(made.release(), nullptr);
    });
}

void TrackComponent::PageCTA::onSelectChord(void*, Chord const* chord)
{
    auto* track = m_header.m_pTrack;
    auto const* rule = track != nullptr ? currentRule(*track) : nullptr;
    // Clearing a root that is already clear stops before the snapshot. Only this header's rule is
    // tested, not those of the other selected tracks.
    if (rule == nullptr || (chord == nullptr && rule->m_spRoot == nullptr))
        return;
    // The caller's chord is copied once, and the changed rules share that copy. A null root is the
    // state shown as "Inherit Style".
    std::shared_ptr<Chord> const root = chord != nullptr ? std::make_shared<Chord>(*chord) : nullptr;
    multiSet([&root](Track* target) {
        auto* r = currentRule(*target);
        if (r == nullptr)
            return;
        std::shared_ptr<Chord> old;
        {
            AudioSource::AudioBlock::Lock lock(true);
            old = std::exchange(r->m_spRoot, root);
        }
        // The old chord, when this held its last share, is freed here outside the lock.
    });
}

// The pointer is borrowed from the rule's shared root, so it must not be kept across a chord
// change.
Chord const* TrackComponent::PageCTA::getSelectedChord(void*)
{
    auto* track = m_header.m_pTrack;
    auto const* rule = track != nullptr ? currentRule(*track) : nullptr;
    return rule != nullptr ? rule->m_spRoot.get() : nullptr;
}

juce::String TrackComponent::PageCTA::chordNullText(void*) const
{
    return "Inherit Style";
}

float TrackComponent::PageCTA::getFontSize(void*) const
{
    return 13.0f;
}

void TrackComponent::PageCTA::openAdvanced()
{
    auto* track = m_header.m_pTrack;
    auto* style = track != nullptr ? dynamic_cast<Style*>(track->getAudioParent()) : nullptr;
    // A parent link alone is not enough: the track must also still be in the style's own list
    // before the dialog gets references to both.
    if (style == nullptr || std::find(style->m_tracks.begin(), style->m_tracks.end(), track) == style->m_tracks.end())
        return;
    juce::Component::SafePointer<PageCTA> safe(this);
    auto written = [safe] {
        if (auto* page = safe.getComponent())
            page->updateUI();
    };
    auto* dialog = new CTAComponent(*track, *style, written);
    ViewServices::of(this).showDialog(
        dialog, [dialog](int result) { dialog->onResult(result); }, true);
}

void TrackComponent::PageCTA::sourcePropertyChanged(AudioSource* source, void* property)
{
    if (source == nullptr || source != m_header.m_pSource)
        return;
    // Properties are told apart by address: either the instrument object itself or the address of
    // the program property. Other changes do not refresh the page.
    if (property != source->getInstrument().get() && property != source->addressOf(AudioSource::Property::program))
        return;
    juce::Component::SafePointer<PageCTA> safe(this);
    auto refresh = [safe] {
        if (auto* page = safe.getComponent())
            page->updateUI();
    };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        refresh();
    else
        juce::MessageManager::callAsync(refresh);
}
} // namespace vantelo::ui
