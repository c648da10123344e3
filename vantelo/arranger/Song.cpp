/*
 * Turns YAML text into a list of instructions, each stamped with the tick at which it is due.
 * compile() adds the song-wide tempo, key note and count-in at tick 0, then walks the listed
 * segments in order; a single tick counter runs through them all and only parseChord moves it.
 * Each step that can refuse its input logs through the reporter and returns false, which ends the
 * compilation at once; instructions added before the error stay in the list. Styles are resolved
 * by parseStyle, which prefers an object already in memory over a new load, so segments naming the
 * same file share one style.
 */
#include "vantelo/arranger/Song.h"
#include "kormi/Strings.h"

#include "kormi/midi/InstructionsIterator.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/StyleLoader.h"

#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <climits>
#include <initializer_list>
#include <limits>

namespace vantelo
{
namespace
{
using SetStyle = Arranger::Instruction::SetStyle;
using SetTempo = Arranger::Instruction::SetTempo;
using SetKeyNote = Arranger::Instruction::SetKeyNote;
using SetChord = Arranger::Instruction::SetChord;
using Counter = Arranger::Instruction::Counter;
using Stop = Arranger::Instruction::Stop;

// Kept in 64 bits so that kMaxTick + 1 can stand for a length that does not fit.
constexpr uint64_t kMaxTick = std::numeric_limits<uint32_t>::max();

juce::String fromYaml(std::string const& text)
{
    return kormi::textFromBytes(text.data(), text.size());
}

juce::String textOf(YAML::Node const& node)
{
    return fromYaml(node.as<std::string>());
}

/*  Fills each "%s" of the pattern with the next argument. The arguments are not
    scanned again, so a "%s" in user text stays as it is.
*/
juce::String format(char const* pattern, std::initializer_list<juce::String> arguments)
{
    // A "%s" left over when the arguments run out is copied as it is. The pattern is converted
    // byte by byte, so it must be plain ASCII; the arguments may hold any text.
    juce::String result;
    auto argument = arguments.begin();
    for (auto const* p = pattern; *p != 0; ++p)
    {
        if (p[0] == '%' && p[1] == 's' && argument != arguments.end())
        {
            result << *argument++;
            ++p;
        }
        else
            result << juce::String::charToString((juce::juce_wchar)(unsigned char) *p);
    }
    return result;
}

/** The position of a node the way the YAML errors give it. */
juce::String positionOf(YAML::Node const& node)
{
    auto const mark = node.Mark();
    return "[line " + juce::String(mark.line) + ", col " + juce::String(mark.column) + "]";
}

/*  A signed decimal integer at the start of text: leading blanks and a sign are
    accepted, reading stops at the first character that is not a digit. False without
    a digit or outside the int range.
*/
bool readInt(juce::String const& text, int& value)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;
    auto const negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t number = 0;
    auto digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    {
        number = number * 10 + (int64_t) (*p - '0');
        // Tested after each digit, so the 64-bit number cannot overflow however long the text is.
        // The limit is one above INT_MAX to let the digits of -2147483648 through; the same digits
        // without the minus are refused by the range test further down.
        if (number > (int64_t) INT_MAX + 1)
            return false;
    }
    if (digits == 0)
        return false;
    number = negative ? -number : number;
    if (number > INT_MAX || number < INT_MIN)
        return false;
    value = (int) number;
    return true;
}
} // namespace

Song::~Song() = default;

bool Song::parse(juce::File const& file)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        spdlog::critical("File {0} does not exist", file.getFullPathName().toStdString());
        return false;
    }
    // Set before the text is compiled, because the other parse() names this path in its error
    // messages.
    m_path = file.getFullPathName();
    auto const text = kormi::loadText(file);
    return parse(text.toRawUTF8());
}

bool Song::parse(char const* text)
{
    // Only a label for the log: text that does not come from an existing file is reported as
    // "content".
    auto const path = juce::File::isAbsolutePath(m_path) && juce::File(m_path).existsAsFile() ? m_path : "content";
    auto const where = path.toStdString();
    ErrorReporter const report = [where](juce::String const& message) {
        spdlog::critical("Failed to parse {0}: {1}", where, message.toStdString());
        return false;
    };

    // The as<>() conversions used during compilation throw when a value has the wrong type, for
    // example a tempo that is not a whole number. They are not checked where they are called; this
    // is where they become a logged error and a false result.
    try
    {
        // Null is compiled like an empty text, which ends as a missing "song" map. The node is
        // const because a lookup of an absent key in a non-const node could add that key to the
        // document.
        auto const root = YAML::Load(text != nullptr ? text : "");
        return compile(root, report);
    }
    catch (YAML::Exception const& e)
    {
        spdlog::critical("Failed to parse {0}: {1}[line {2}, col {3}]", where, e.msg, e.mark.line, e.mark.column);
    }
    catch (...)
    {
        spdlog::critical("Failed to parse {0}: {1}", where, "Unknown error");
    }
    return false;
}

bool Song::compile(YAML::Node const& root, ErrorReporter const& report)
{
    auto const song = root[YAML_SONG];
    if (!song.IsDefined())
        return report("Song segment does not exist");
    if (!song.IsMap())
        return report("Song segment is not in valid format");

    uint32_t tick = 0;
    if (auto const title = song[YAML_TITLE]; title.IsDefined())
        m_title = textOf(title);
    if (!parseTempo(song, 0, report))
        return false;
    // Becomes the default of each segment that has no transposition of its own.
    parseTransposition(song, m_transposition);
    if (!parseKeyNote(song, 0, report))
        return false;

    std::shared_ptr<Style> songStyle;
    Style::Section const* songSection = nullptr;
    if (!parseStyle(song, songStyle, songSection, report))
        return false;
    // Stored before the segments are read, so that findLoaded can hand the same object to a
    // segment naming this file. Without a song style the member is cleared.
    m_pStyle = songStyle;

    if (auto const count = song[YAML_COUNT]; count.IsDefined())
    {
        auto const beats = count.as<int>();
        if (beats < -1)
            return report(format("Invalid count %s: the count-in cannot be below -1", { juce::String(beats) })
                          + positionOf(count));
        add(std::make_unique<Counter>(0, beats));
    }

    auto const segments = song[YAML_SEGMENTS];
    if (!segments.IsDefined())
        return report("No song segments found");
    // A name listed twice is compiled twice, the second time at the tick where the music before it
    // ended. The raw bytes look up the map; the converted text serves messages and the comparison
    // with m_playSegment.
    for (auto const& name : segments.as<std::vector<std::string>>())
    {
        auto const segmentName = fromYaml(name);
        auto const segment = root[name];
        if (!segment.IsDefined())
            return report(format("Song segment %s is not defined", { segmentName }));
        // A skipped segment leaves the tick alone, so the selected one starts at 0.
        if (m_playSegment.isNotEmpty() && m_playSegment != segmentName)
            continue;

        auto const start = tick;
        if (!parseTempo(segment, start, report))
            return false;
        // A segment's value replaces the song's, it is not added to it: song 2 and segment 5 give
        // 5. The local copy keeps the next segment on the song's value.
        auto transposition = m_transposition;
        parseTransposition(segment, transposition);
        if (!parseKeyNote(segment, start, report))
            return false;

        std::shared_ptr<Style> style;
        Style::Section const* section = nullptr;
        if (!parseStyle(segment, style, section, report))
            return false;
        // Style and section are taken over as a pair, since a section belongs to one style.
        if (style == nullptr)
        {
            style = songStyle;
            section = songSection;
        }
        if (style == nullptr)
            return report(
                format("Segment %s does has not define a style and there is no song style either", { segmentName }));
        add(std::make_unique<SetStyle>(start, style, section));

        // The note value of a beat stays the one in force where the segment starts.
        kormi::midi::InstructionsIterator const signature(&style->m_instructions, start);
        auto denominator = signature.m_timeSignature.m_denominator;
        // parseChord divides by this value, so zero must not reach it.
        if (denominator <= 0)
            denominator = 4;
        auto const ppq = style->m_ppq;

        // A segment without chords still sets its style but takes no time.
        if (auto const chords = segment[YAML_CHORDS]; chords.IsDefined())
        {
            chords.as<std::vector<std::string>>(); // a value of the wrong shape fails here with its position
            for (auto const& token : chords)
                if (!parseChord(token, transposition, ppq, denominator, tick, report))
                    return false;
        }
        if (m_playSegment.isNotEmpty())
            break;
    }

    // The tick now stands at the end of the last chord, so that chord keeps its full duration.
    add(std::make_unique<Stop>(tick));
    return true;
}

bool Song::parseTempo(YAML::Node const& node, uint32_t tick, ErrorReporter const& report)
{
    auto const tempo = node[YAML_TEMPO];
    // Nothing is added for a map without a tempo, so whatever was set earlier stays in force.
    if (!tempo.IsDefined())
        return true;
    auto const bpm = tempo.as<int>();
    if (bpm <= 0)
        return report(format("Invalid tempo %s: the tempo must be above 0", { juce::String(bpm) }) + positionOf(tempo));
    add(std::make_unique<SetTempo>(tick, bpm));
    return true;
}

// There is no result to check: a value that is not an integer throws and is caught in parse().
void Song::parseTransposition(YAML::Node const& node, int& transposition)
{
    if (auto const value = node[YAML_TRANSPOSITION]; value.IsDefined())
        transposition = value.as<int>();
}

bool Song::parseKeyNote(YAML::Node const& node, uint32_t tick, ErrorReporter const& report)
{
    auto const key = node[YAML_KEY_NOTE];
    if (!key.IsDefined())
        return true;
    auto const text = textOf(key);
    CTA::KeyNote keyNote(Note(24), CTA::KeyNote::Near);
    // The parser returns how many characters it used, and what follows must match a direction mark
    // exactly. For "F# [+]" with "F#" used, the rest is " [+]" and the direction is Up; the same
    // mark without its leading blank is refused.
    auto const used = keyNote.parse(text);
    if (used == 0)
        return report(format("Failed to parse key %s", { text }));
    auto const rest = text.substring(used);
    if (rest.isEmpty())
        keyNote.m_direction = CTA::KeyNote::Near;
    else if (rest == " [+]")
        keyNote.m_direction = CTA::KeyNote::Up;
    else if (rest == " [-]")
        keyNote.m_direction = CTA::KeyNote::Down;
    else
        return report(format("Failed to parse key %s.", { text }));
    add(std::make_unique<SetKeyNote>(tick, keyNote));
    return true;
}

bool Song::parseChord(YAML::Node const& token, int transposition, unsigned ppq, int denominator, uint32_t& tick,
                      ErrorReporter const& report)
{
    auto const text = textOf(token);
    auto const open = text.indexOfChar('(');
    if (open < 0)
        return report(format("Failed to parse chord %s. Missing parenthesis", { text }));

    auto const symbol = text.substring(0, open);
    Chord chord;
    if (!chord.parse2(symbol))
        return report(format("Failed to parse chord %s", { symbol }));
    // Transposed on a copy, so that the error message can show the chord as it was written.
    auto moved = chord;
    if (!SetChord::transpose(moved, transposition))
        return report(
            format("Failed to apply transposition to chord %s. The chord goes out of range", { chord.toString() }));
    // The chord starts at the current tick. Its duration is not stored here; it only decides where
    // the next instruction falls.
    add(std::make_unique<SetChord>(tick, std::make_shared<Chord const>(moved)));

    auto const close = text.indexOfChar(open + 1, ')');
    if (close < 0)
        return report(format("Failed to parse chord %s. Missing parenthesis", { text }));

    auto const duration = text.substring(open + 1, close);
    // Searched inside the parentheses only, so the bass slash of "G7_b9/B(2)" is not taken for a
    // fraction.
    auto const slash = duration.indexOfChar('/');
    uint64_t ticks = 0;
    if (slash >= 0)
    {
        int a = 0, b = 0;
        if (!readInt(duration.substring(0, slash), a) || !readInt(duration.substring(slash + 1), b))
            return report(format("Failed to parse chord %s. Cannot extract duration", { text }));
        if (a < 0 || b < 0)
            return report(format("Failed to parse chord %s. The duration is negative", { text }) + positionOf(token));
        if (b == 0)
            return report(format("Failed to parse chord %s. The duration divides by zero", { text })
                          + positionOf(token));
        // Single precision in this order, truncated: the durations songs were timed with.
        auto length = (float) a * 4.0f;
        // "1/2" with 480 ticks per quarter and denominator 4 goes 4, 2, 960, 3840, 960. Another
        // order of the steps could round differently and shift the chords that follow.
        length /= (float) b;
        length *= (float) ppq;
        length *= 4.0f;
        length /= (float) denominator;
        // Compared before the cast, because converting a float that does not fit the integer type
        // is undefined. The replacement value always fails the range test below.
        ticks = (double) length > (double) kMaxTick ? kMaxTick + 1 : (uint64_t) length;
    }
    else
    {
        int beats = 0;
        if (!readInt(duration, beats))
            return report(format("Failed to parse chord %s. Cannot extract duration", { text }));
        if (beats < 0)
            return report(format("Failed to parse chord %s. The duration is negative", { text }) + positionOf(token));
        // Four beats at 480 ticks per quarter give 1920 ticks over a denominator of 4 and 960 over
        // 8. Multiplying first leaves a single truncation at the end. Zero beats are accepted and
        // leave the tick where it is.
        ticks = (uint64_t) beats * ppq * 4u / (uint64_t) denominator;
    }
    // Written as a subtraction from the limit, which cannot go below zero because tick is a 32-bit
    // value.
    if (ticks > kMaxTick - tick)
        return report(format("Failed to parse chord %s. The song runs past the longest playing time", { text })
                      + positionOf(token));
    tick += (uint32_t) ticks;
    return true;
}

bool Song::parseStyle(YAML::Node const& node, std::shared_ptr<Style>& style, Style::Section const*& section,
                      ErrorReporter const& report)
{
    style.reset();
    section = nullptr;
    auto const value = node[YAML_STYLE];
    if (!value.IsDefined())
        return true;
    auto const entries = value.as<std::vector<std::string>>();
    if (entries.size() != 2)
        return report("Invalid style node");
    auto const stored = fromYaml(entries[0]);
    auto const sectionName = fromYaml(entries[1]);

    auto file = Resource::relativeToAbsolute(Resource::Style, stored);
    // An empty file has no name to extend, so it skips the search for an extension.
    if (file != juce::File() && !file.existsAsFile())
    {
        juce::StringArray extensions;
        Resource::supportedFileExtensions(Resource::Style, extensions);
        for (auto const& extension : extensions)
        {
            // The extension is appended, not substituted, so a stored name with a dot in it keeps
            // its own ending. The first existing candidate wins.
            juce::File const candidate(file.getFullPathName() + extension);
            if (candidate.existsAsFile())
            {
                file = candidate;
                break;
            }
        }
    }
    if (!file.existsAsFile())
        if (auto* search = Resource::Search::instance();
            search != nullptr && search->findMissingResource(Resource::Style, file))
            spdlog::error("Using matching reseource \"style\" as original has not been found");

    // Tried even when the file was not found on disk: the comparison is by path, so a style still
    // in memory can be used.
    style = findLoaded(file);
    if (style == nullptr)
    {
        style = load(file);
        if (style == nullptr)
            return report(format("Cannot create style %s", { stored }));
    }

    for (auto const* candidate : style->m_sections)
        if (candidate->m_name == sectionName)
        {
            // The pointer comes from this style's own list, which is why callers receive it
            // together with the shared style.
            section = candidate;
            return true;
        }
    return report(format("Invalid style section %s for style %s", { sectionName, stored }));
}

std::shared_ptr<Style> Song::findLoaded(juce::File const& file) const
{
    auto const path = file.getFullPathName();
    auto const matches = [&path](std::shared_ptr<Style> const& style) {
        // An empty path matches nothing, so two styles without a file are not taken for the same
        // one.
        return style != nullptr && path.isNotEmpty() && style->m_file.getFullPathName().equalsIgnoreCase(path);
    };

    if (matches(m_pStyle))
        return m_pStyle;

    std::shared_ptr<Style> running;
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        // The engine's clock thread replaces the running style (a song's SetStyle) under
        // the block lock: take the reference under it too.
        AudioSource::AudioBlock::Lock lock(true);
        // Copying the shared pointer keeps the style alive after the lock ends, so the path
        // comparison can run outside it.
        running = arranger->preset()->m_pStyle;
    }
    if (matches(running))
        return running;

    // Covers styles loaded by earlier segments of this song, which neither the member nor the
    // arranger may hold yet.
    for (auto const& item : m_items)
        if (item->type() == Arranger::Instruction::TYPE_SET_STYLE)
            if (auto const& loaded = static_cast<SetStyle const&>(*item).m_pStyle; matches(loaded))
                return loaded;
    return {};
}

std::shared_ptr<Style> Song::load(juce::File const& file)
{
    // The null result is turned into the logged error by parseStyle.
    if (file == juce::File())
        return {};
    // A song keeps its own styles (findLoaded): neither the cache nor the editor's copies.
    auto style = StyleLoader::read(file, StyleLoader::Progress::shown, StyleLoader::AudioStyles::read);
    if (style == nullptr)
        return style;

    // Silent in the audio graph until the arranger selects it: nothing loads while the song plays.
    style->setByPass(true);
    // Attached only after the bypass is set, so the style never enters the engine's graph while
    // active.
    style->setAudioParent(Highlander<AudioEngine>::instance(), -1);
    return style;
}
} // namespace vantelo
