/*
 * Feeds loops from the file tree into the model and draws the waveform of one loop. The tree turns
 * its selection into a sorted file list and adds it, directly when short and under a progress
 * display with notifications held when long. The waveform view shares ownership of its loop and
 * takes part in that loop's m_waveformRequests count, so changing or dropping the loop has to go
 * through setLoop. Painting layers the thumbnail, a block of facts and a line at the preview
 * position.
 */
#include "aloop/ui/Editor.h"

#include "kormi/ui/FileTreeItem.h"
#include "kormi/ui/uidef.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/resources/Resource.h"

#include <algorithm>

namespace aloop
{
namespace library_views
{
constexpr int INSET = 4;
juce::Colour const WAVE { 0xFF004B6B };
constexpr float FACTS_FONT = 11.0f;
} // namespace library_views

//==============================================================================
Editor::LoopsTree::LoopsTree(Editor* editor) : m_pEditor(editor) {}

// Selected folders are searched with their subfolders, keeping files whose extension has a known
// format; files selected directly are taken without that test. Without a tree or root item the
// list is empty.
std::vector<juce::File> Editor::LoopsTree::selectedFiles() const
{
    std::vector<juce::File> files;
    if (m_pTreeView == nullptr || m_pTreeView->getRootItem() == nullptr)
        return files;
    auto& model = m_pEditor->m_processor.getModel();
    int const count = m_pTreeView->getNumSelectedItems();
    for (int i = 0; i < count; ++i)
    {
        auto const* item = dynamic_cast<kormi::ui::FileTreeItem const*>(m_pTreeView->getSelectedItem(i));
        if (item == nullptr)
            continue;
        auto const& file = item->m_file;
        if (file.isDirectory())
        {
            for (auto const& child : file.findChildFiles(juce::File::findFiles, true, "*"))
                if (model.findFormatForFileExtension(child.getFileExtension()) != nullptr)
                    files.push_back(child);
        }
        else
            files.push_back(file);
    }
    // Natural order without regard to case puts "Loop 2" before "loop 10". The folder plays no
    // part, so the order of equal names from different folders is not fixed.
    std::sort(files.begin(), files.end(), [](juce::File const& a, juce::File const& b) {
        return a.getFileName().compareNatural(b.getFileName(), false) < 0;
    });
    return files;
}

void Editor::LoopsTree::addSelection()
{
    auto const files = selectedFiles();
    auto& model = m_pEditor->m_processor.getModel();
    if (files.size() <= PROGRESS_THRESHOLD)
    {
        for (auto const& file : files)
            model.add(file);
        return;
    }
    // Many files: the listeners hear once at the end, and the performer may stop early.
    bool const held = model.m_notificationsSuspended;
    // The earlier value is kept and restored afterwards, so a suspension that was already in force
    // stays in force.
    model.m_notificationsSuspended = true;
    vantelo::IShowProgressAsync::run("Adding Audio Loops", true, [&](vantelo::IProgress* progress) {
        for (size_t i = 0; i < files.size(); ++i)
        {
            // Without a progress object the files are still added, but the run cannot be
            // cancelled.
            if (progress != nullptr)
            {
                // Stopping keeps the files added so far; the notification at the end is sent for
                // them as well.
                if (progress->cancel())
                    break;
                progress->message(files[i].getFileName());
                // The share done before this file: at index 50 of 200 it is 0.25.
                progress->value((double) i / (double) files.size());
            }
            model.add(files[i]);
        }
    });
    model.m_notificationsSuspended = held;
    model.notify(&model.m_loops);
}

//==============================================================================
Editor::Waveform::Waveform(Editor* editor) : m_pEditor(editor) {}

Editor::Waveform::~Waveform()
{
    stopTimer();
    // Clearing the pointer alone would leave this view's request counted on the loop.
    setLoop(nullptr);
}

void Editor::Waveform::setLoop(std::shared_ptr<Model::Loop> loop)
{
    // Without this test, setting the same loop again could drop its count to zero and clear a
    // thumbnail still in use.
    if (loop == m_spLoop)
        return;
    // The thumbnail is cleared by whoever brings the count to zero: going from 2 to 1 leaves it
    // for the other user, from 1 to 0 empties it.
    if (m_spLoop != nullptr && --m_spLoop->m_waveformRequests == 0 && m_spLoop->m_thumbnail != nullptr)
        m_spLoop->m_thumbnail->clear();
    m_spLoop = std::move(loop);
    if (m_spLoop != nullptr)
    {
        // A loop that is not playable is not kept. The view then shows "No Loop Set", and the next
        // call has no request to give back.
        if (m_spLoop->m_status == Model::Playable)
            m_spLoop->prepareWaveform();
        else
            m_spLoop = nullptr;
    }
    repaint();
}

// The labels are padded so that the colons line up in a monospaced font. With 132300 samples at
// 44100 Hz the lines read 44.1 kHz and 3.00 sec. Without a reader both figures are zero and the
// tempo and measures are left out, as they are for one-shots.
juce::String Editor::Waveform::factsText(Model::Loop const& loop)
{
    auto const* reader = loop.getReader();
    double const rate = reader != nullptr ? reader->sampleRate : 0.0;
    double const length = reader != nullptr ? (double) reader->lengthInSamples : 0.0;
    juce::String text;
    text << "       File: " << vantelo::Resource::absoluteToRelative(vantelo::Resource::AudioLoop, loop.m_file) << "\n";
    text << "Sample Rate: " << juce::String(rate / 1000.0, 1) << " kHz\n";
    text << "   Duration: " << juce::String(rate > 0.0 ? length / rate : 0.0, 2) << " sec\n";
    if (!loop.isOneShot() && reader != nullptr)
    {
        text << "      Tempo: " << juce::String::formatted("%g", reader->m_tempo.load()) << " bpm\n";
        text << "   Measures: " << juce::String(reader->m_bars.load()) << "\n";
    }
    return text;
}

// Empty when nothing is being previewed. A one-shot is measured in seconds on its transport, any
// other loop in quarter notes over its loop range: position 4 in a range of 16 on a width of 400
// gives 100.
std::optional<int> Editor::Waveform::positionX(int width) const
{
    auto const [loop, position] = m_pEditor->m_processor.getPreview();
    if (loop == nullptr)
        return std::nullopt;
    double fraction = 0.0;
    if (loop->isOneShot())
    {
        auto const* transport = loop->getTransport();
        double const length = transport != nullptr ? transport->getLengthInSeconds() : 0.0;
        // A length above zero implies that the transport exists, so the pointer is used only in
        // that case.
        fraction = length > 0.0 ? transport->getCurrentPosition() / length : 0.0;
    }
    else if (auto const* reader = loop->getReader())
    {
        double const range = reader->m_loopPoints.ppqEnd - reader->m_loopPoints.ppqStart;
        fraction = range > 0.0 ? position / range : 0.0; // an empty range keeps the line at the start
    }
    return (int) ((double) width * juce::jlimit(0.0, 1.0, fraction));
}

void Editor::Waveform::paint(juce::Graphics& g)
{
    using namespace library_views;
    auto const area = getLocalBounds().reduced(INSET).withWidth(std::max(0, getWidth() - 2 * INSET));
    g.setColour(WAVE);
    if (m_spLoop == nullptr)
    {
        g.drawFittedText("No Loop Set", area, juce::Justification::centred, 1);
        return;
    }
    // setLoop takes playable loops only, but the status can change while the view holds one.
    if (m_spLoop->m_status != Model::Playable)
    {
        g.drawFittedText("Loop Status Not OK", area, juce::Justification::centred, 1);
        return;
    }
    auto const* reader = m_spLoop->getReader();
    double const seconds =
        reader != nullptr && reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
    if (m_spLoop->m_thumbnail != nullptr && seconds > 0.0)
        m_spLoop->m_thumbnail->drawChannels(g, area, 0.0, seconds, 1.0f);
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    g.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), FACTS_FONT, juce::Font::plain));
    auto const text = factsText(*m_spLoop);
    // The text length as line limit is more than the lines present, and a minimum scale of 1 keeps
    // the letters from being squeezed, so the columns stay aligned.
    g.drawFittedText(text, area, juce::Justification::topLeft, text.length(), 1.0f);
    if (auto const x = positionX(getWidth()))
    {
        g.setColour(juce::Colours::white);
        g.fillRect(*x, 0, 1, getHeight());
    }
}
} // namespace aloop
