// The song backup a quit by signal leaves ("backup/song.json": the song's file and its
// unsaved text), read at the next start as the song page does before it offers it, and
// then taken into the page's code document as Yes does. What is read must be well-formed
// text and a well-formed absolute path, which the page's document holds and walks.
#include "FuzzSupport.h"

#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/song/SongEditorComponent.h"

#include <memory>

namespace
{
using vantelo::ui::SongEditorComponent;

struct Page
{
    Page()
    {
        settings->setValue(vantelo::Settings::Id::songs_directory, fuzz::scratchFile("songs").getFullPathName());
        fuzz::scratchFile("songs").createDirectory();
        page = std::make_unique<SongEditorComponent>();
        page->setSize(800, 500);
    }
    ~Page() { page.reset(); }

    std::unique_ptr<vantelo::Settings::Manager> settings = vantelo::Settings::Manager::create();
    std::unique_ptr<SongEditorComponent> page;
};

Page& page()
{
    static Page made;
    return made;
}

juce::String copyOf(juce::String const& file, juce::String const& text)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("file", file);
    o->setProperty("text", text);
    return kormi::toJSON(juce::var(o));
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("song", copyOf("/home/a/songs/set.yaml", "song:\n  segments: [intro]\nintro:\n  chords: [C(4)]\n"));
    seeds.add("characters", copyOf(juce::String::fromUTF8("/songs/\xF0\x9F\x8E\xB9 \xC3\xA9.yaml"),
                                   juce::String::fromUTF8("# \xF0\xA0\x80\x80\nsong:\n  segments: [a]\n")));
    seeds.add("lone surrogate", juce::String("{\"file\": \"/a\\udc00.yaml\", \"text\": \"x\\ud83c\"}"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto& p = page();
    auto const copy = writeScratch("song.json", data, size);
    juce::File song;
    juce::String text;
    if (!SongEditorComponent::readRecoveryCopy(copy, song, text))
        return;
    check(kormi::isWellFormed(text), "the backup's text is not UTF-8");
    check(kormi::isWellFormed(song.getFullPathName()), "the backup's path is not UTF-8");
    auto& document = p.page->m_document;
    document.replaceAllContent(text);
    check(document.getAllContent() == text, "the document holds other text than the backup's");
    for (int line = 0; line < document.getNumLines() && line < 64; ++line)
        (void) document.getLine(line);
    p.page->refreshSegments();
    document.replaceAllContent({});
}
