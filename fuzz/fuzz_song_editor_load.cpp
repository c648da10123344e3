// A song file opened on the song page: the bytes are loaded into the page's code
// document and its segments are read from the text. The document must hold well-formed
// text, walk it without leaving it (its lines, an edit at the end, its undo), and the
// page must open the next song as before. Protected songs (their magic first) are left out.
#include "FuzzSupport.h"

#include "kormi/Strings.h"
#include "kormi/crypto/Header.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/song/SongEditorComponent.h"

#include <memory>

namespace
{
juce::String const kNext = "song:\n  segments: [intro]\nintro:\n  chords: [C(4)]\n";

struct Page
{
    Page()
    {
        settings->setValue(vantelo::Settings::Id::songs_directory, fuzz::scratchFile("songs").getFullPathName());
        fuzz::scratchFile("songs").createDirectory();
        page = std::make_unique<vantelo::ui::SongEditorComponent>();
        page->setSize(800, 500);
    }
    ~Page() { page.reset(); }

    std::unique_ptr<vantelo::Settings::Manager> settings = vantelo::Settings::Manager::create();
    std::unique_ptr<vantelo::ui::SongEditorComponent> page;
};

Page& page()
{
    static Page made;
    return made;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("song", kNext);
    seeds.add(
        "crlf",
        juce::String("song:\r\n  segments: [a, b]\r\na:\r\n  style: [/Rock.mid, Main A]\r\n  chords: [G7(4)]\r\n"));
    seeds.add("two bytes", "\x8D\xEA", 2);
    seeds.add("utf16",
              "\xFF\xFE"
              "a\0:\0 \0"
              "1\0",
              10);
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    // A protected song is refused with a message box, never loaded: not this reader's path.
    if (kormi::crypto::Header::startsWithMagic(data, size))
        return;
    auto& p = page();
    auto& editor = *p.page;
    auto const file = writeScratch("songs/input.yaml", data, size);
    editor.setFile(&file);
    auto& document = editor.m_document;
    auto const text = document.getAllContent();
    check(kormi::isWellFormed(text), "the document holds text that is not UTF-8");
    check(document.getNumCharacters() == text.length(), "the document counts other characters than its text");
    for (int line = 0; line < document.getNumLines() && line < 64; ++line)
        (void) document.getLine(line);
    document.insertText(document.getNumCharacters(), "#");
    check(document.getAllContent().endsWith("#"), "an edit at the end went elsewhere");
    document.undo();

    auto const next =
        writeScratch("songs/next.yaml", reinterpret_cast<uint8_t const*>(kNext.toRawUTF8()), kNext.getNumBytesAsUTF8());
    editor.setFile(&next);
    check(document.getAllContent() == kNext, "the next song did not open");
}
