#include "kormi/PlainJSON.h"

#include "kormi/JSON.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <array>
#include <cstring>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace kormi
{
namespace
{
constexpr int maxIntegerDigits = 18; // never overflows an int64, which the general reader refuses
constexpr int maxExponentDigits = 9; // the general reader's limit

/*  The keys met so far and their identifiers: a document repeats a few dozen keys many
    times, and each Identifier made from text is a lookup in JUCE's pool under its lock.
*/
class KeyTable
{
public:
    /** The identifier of a key, kept as long as the table; null once the table is full. */
    juce::Identifier const* find(std::string_view key)
    {
        auto const hash = hashOf(key);
        for (size_t probe = 0; probe < SLOTS; ++probe)
        {
            auto& slot = m_slots[(hash + probe) & (SLOTS - 1)];
            if (slot.used == 0)
            {
                if (m_used == SLOTS / 2)
                    return nullptr;
                ++m_used;
                slot.used = 1;
                slot.hash = hash;
                slot.key = key;
                slot.id = juce::Identifier(
                    juce::String(juce::CharPointer_UTF8(key.data()), juce::CharPointer_UTF8(key.data() + key.size())));
                return &slot.id;
            }
            if (slot.hash == hash && slot.key == key)
                return &slot.id;
        }
        return nullptr;
    }

private:
    static constexpr size_t SLOTS = 128;

    /*  Keys are short names: their length and first and last eight bytes (four, or three
        single bytes, for shorter keys) tell them apart well enough for a table of a few
        dozen, and cost a few instructions instead of a multiply per byte.
    */
    static uint32_t hashOf(std::string_view key) noexcept
    {
        // Whole loads only: bytes gathered one by one into a word and read back as one
        // stall the load.
        auto const* data = key.data();
        auto const size = key.size();
        uint64_t head = 0;
        uint64_t tail = 0;
        if (size >= 8)
        {
            std::memcpy(&head, data, 8);
            std::memcpy(&tail, data + size - 8, 8);
        }
        else if (size >= 4)
        {
            uint32_t first = 0;
            uint32_t last = 0;
            std::memcpy(&first, data, 4);
            std::memcpy(&last, data + size - 4, 4);
            head = first;
            tail = last;
        }
        else if (size > 0)
        {
            head = (uint64_t) (uint8_t) data[0] | ((uint64_t) (uint8_t) data[size / 2] << 8)
                   | ((uint64_t) (uint8_t) data[size - 1] << 16);
        }
        uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ size;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<uint32_t>(h ^ (h >> 32));
    }

    struct Slot
    {
        uint32_t used = 0;
        uint32_t hash = 0;
        std::string_view key;
        juce::Identifier id;
    };
    std::array<Slot, SLOTS> m_slots;
    size_t m_used = 0;
};
} // namespace

/*  One pass over the text, appending a node per value in document order: an object or
    an array first, then its members or elements, each followed by what it contains.
*/
class PlainJSONDocument::Indexer
{
public:
    Indexer(PlainJSONDocument& doc, char const* text, size_t size)
        : m_doc(doc), m_begin(text), m_p(text), m_end(text + size)
    {
    }

    bool run()
    {
        skipWhitespace();
        if (m_p == m_end || (*m_p != '{' && *m_p != '['))
            return false;
        if (!parseValue(0, 0, 0))
            return false;
        skipWhitespace();
        return m_p == m_end;
    }

private:
    /*  The last object read under a key: a document of ours repeats objects (a track's
        rule for each section, mostly alike), and an object whose text is the same as an
        earlier one's is the same object, read without reading it again. A value of JSON
        ends where its text says, so text that starts with the whole of an earlier
        object's text holds that object and nothing more of it.
    */
    struct EarlierObject
    {
        std::string_view key;
        uint32_t node = 0;
        uint32_t text = 0;
        uint32_t length = 0;
        int depth = 0;
    };

    PlainJSONDocument& m_doc;
    std::vector<EarlierObject> m_earlier;
    char const* const m_begin;
    char const* m_p;
    char const* const m_end;

    // Character classes, one table lookup per character.
    static constexpr uint8_t WHITESPACE = 1;
    static constexpr uint8_t PLAIN_CHAR = 2; // a printable character of a string other than '"' and '\\'
    static constexpr std::array<uint8_t, 256> CLASSES = [] {
        std::array<uint8_t, 256> classes {};
        for (int c = 0x20; c < 0x80; ++c)
            classes[(size_t) c] = PLAIN_CHAR;
        classes['"'] = classes['\\'] = 0;
        classes[' '] |= WHITESPACE;
        classes['\t'] = classes['\n'] = classes['\r'] = WHITESPACE;
        return classes;
    }();
    static bool isWhitespace(char c) noexcept { return (CLASSES[(uint8_t) c] & WHITESPACE) != 0; }
    static bool isPlainChar(char c) noexcept { return (CLASSES[(uint8_t) c] & PLAIN_CHAR) != 0; }
    static bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
    // Inside strings: 0x20..0x7f. Outside them every byte above 0x7f or 0 is refused by
    // the grammar itself.
    static bool isPrintable(char c) noexcept { return (uint8_t) ((uint8_t) c - 0x20) < 0x60; }

    uint32_t offsetOf(char const* p) const noexcept { return (uint32_t) (p - m_begin); }

    void skipWhitespace() noexcept
    {
        auto const* p = m_p;
        // Our writers put one space after ':' and ','.
        if (p != m_end && *p == ' ')
            ++p;
        while (p != m_end && isWhitespace(*p))
            ++p;
        m_p = p;
    }

    bool match(char const* word) noexcept
    {
        for (; *word != 0; ++word, ++m_p)
            if (m_p == m_end || *m_p != *word)
                return false;
        return true;
    }

    /** Appends the node of the value at m_p, a member under the given key when keyLength > 0. */
    bool parseValue(int depth, uint32_t key, uint32_t keyLength, bool keyDecoded = false)
    {
        if (m_p == m_end)
            return false;
        auto const index = m_doc.m_nodes.size();
        auto& node = m_doc.m_nodes.emplace_back();
        node.key = key;
        node.keyLength = keyLength;
        node.keyDecoded = keyDecoded;
        node.text = offsetOf(m_p);
        bool ok = false;
        switch (*m_p)
        {
            case '{':
                if (keyLength > 0 && !keyDecoded)
                    ok = readKeyedObject(index, depth + 1);
                else
                    ok = parseObject(index, depth + 1);
                break;
            case '[': ok = parseArray(index, depth + 1); break;
            case '"':
            {
                uint32_t chars = 0;
                uint32_t length = 0;
                bool decoded = false;
                ok = parseString(chars, length, decoded);
                auto& n = m_doc.m_nodes[index];
                n.type = Type::String;
                n.text = chars;
                n.textLength = length;
                n.textDecoded = decoded;
                break;
            }
            case 't':
                node.type = Type::True;
                ok = match("true");
                break;
            case 'f':
                node.type = Type::False;
                ok = match("false");
                break;
            case 'n':
                node.type = Type::Null;
                ok = match("null");
                break;
            default: ok = parseNumber(m_doc.m_nodes[index]); break;
        }
        if (!ok)
            return false;
        auto& n = m_doc.m_nodes[index];
        if (n.type != Type::String)
            n.textLength = offsetOf(m_p) - n.text;
        n.next = (uint32_t) m_doc.m_nodes.size();
        return true;
    }

    /*  The characters of the string at m_p (a '"'): an offset in the text when it has no
        escapes, else in the document's decoded strings.
    */
    bool parseString(uint32_t& chars, uint32_t& length, bool& decoded)
    {
        auto const* const start = ++m_p;
        auto const* p = start;
        while (p != m_end && isPlainChar(*p))
            ++p;
        m_p = p;
        if (m_p == m_end || (*m_p != '"' && *m_p != '\\'))
            return false;
        if (*m_p == '"')
        {
            chars = offsetOf(start);
            length = (uint32_t) (m_p - start);
            decoded = false;
            ++m_p;
            return true;
        }
        auto& buffer = m_doc.m_decoded;
        auto const first = buffer.size();
        buffer.append(start, m_p);
        while (m_p != m_end && *m_p != '"')
        {
            auto const c = *m_p++;
            if (!isPrintable(c))
                return false;
            if (c != '\\')
            {
                buffer += c;
                continue;
            }
            if (m_p == m_end)
                return false;
            switch (*m_p++)
            {
                case '"': buffer += '"'; break;
                case '\\': buffer += '\\'; break;
                case '/': buffer += '/'; break;
                case 'a': buffer += '\a'; break;
                case 'b': buffer += '\b'; break;
                case 'f': buffer += '\f'; break;
                case 'n': buffer += '\n'; break;
                case 'r': buffer += '\r'; break;
                case 't': buffer += '\t'; break;
                case 'u':
                {
                    if (m_end - m_p < 4)
                        return false;
                    juce::juce_wchar code = 0;
                    for (int i = 0; i < 4; ++i)
                    {
                        auto const digit =
                            juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)(uint8_t) *m_p++);
                        if (digit < 0)
                            return false;
                        code = (code << 4) + (juce::juce_wchar) digit;
                    }
                    if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
                        return false;
                    char bytes[4];
                    juce::CharPointer_UTF8 writer(bytes);
                    writer.write(code);
                    buffer.append(bytes, (size_t) (writer.getAddress() - bytes));
                    break;
                }
                default: return false;
            }
        }
        if (m_p == m_end)
            return false;
        ++m_p;
        chars = (uint32_t) first;
        length = (uint32_t) (buffer.size() - first);
        decoded = true;
        return true;
    }

    bool parseNumber(Node& node)
    {
        auto const* p = m_p;
        bool const negative = *p == '-';
        if (negative)
            ++p;
        auto const* const digits = p;
        juce::int64 value = 0;
        while (p != m_end && isDigit(*p))
        {
            if (p - digits == maxIntegerDigits)
                return false;
            value = value * 10 + (*p++ - '0');
        }
        if (p == digits)
            return false;
        bool isDouble = false;
        if (p != m_end && *p == '.')
        {
            isDouble = true;
            auto const* const fraction = ++p;
            while (p != m_end && isDigit(*p))
                ++p;
            if (p == fraction)
                return false;
        }
        if (p != m_end && (*p == 'e' || *p == 'E'))
        {
            isDouble = true;
            ++p;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            auto const* const exponent = p;
            while (p != m_end && isDigit(*p))
                ++p;
            if (p == exponent || p - exponent > maxExponentDigits)
                return false;
        }
        // A number ends where a value may end; the text's end cannot follow a number in
        // a document whose top level is an object or an array.
        if (p == m_end || !(isWhitespace(*p) || *p == ',' || *p == '}' || *p == ']'))
            return false;
        if (isDouble)
        {
            // JUCE's own conversion, so every double comes out bit for bit as JUCE reads it.
            auto reader = juce::CharPointer_UTF8(digits);
            auto const d = juce::CharacterFunctions::readDoubleValue(reader);
            if (reader.getAddress() != p)
                return false;
            node.type = Type::Double;
            node.real = negative ? -d : d;
        }
        else
        {
            node.type = (value >> 31) != 0 ? Type::Int64 : Type::Int;
            node.integer = negative ? -value : value;
        }
        m_p = p;
        return true;
    }

    /*  An object under a key: the nodes of the earlier object under the same key when its
        text comes again at m_p, else parsed.
    */
    bool readKeyedObject(size_t index, int depth)
    {
        auto& nodes = m_doc.m_nodes;
        auto const key = m_doc.keyOf(nodes[index]);
        auto const found =
            std::find_if(m_earlier.begin(), m_earlier.end(), [key](EarlierObject const& e) { return e.key == key; });
        if (found != m_earlier.end() && found->depth == depth && (size_t) (m_end - m_p) >= found->length
            && std::memcmp(m_p, m_begin + found->text, found->length) == 0)
        {
            auto const from = (size_t) found->node;
            auto const count = (size_t) nodes[from].next - from;
            auto const shift = offsetOf(m_p) - found->text;
            auto const moved = (uint32_t) (index - from);
            auto const top = nodes[index];
            nodes.pop_back();
            if (nodes.capacity() < index + count)
                nodes.reserve(std::max(index + count, 2 * nodes.capacity()));
            for (size_t i = from; i < from + count; ++i)
            {
                auto& node = nodes.emplace_back(nodes[i]);
                node.next += moved;
                if (!node.textDecoded)
                    node.text += shift;
                if (!node.keyDecoded)
                    node.key += shift;
            }
            // The member's own key.
            nodes[index].key = top.key;
            nodes[index].keyLength = top.keyLength;
            nodes[index].keyDecoded = top.keyDecoded;
            m_p += found->length;
            return true;
        }
        auto const start = m_p;
        if (!parseObject(index, depth))
            return false;
        // The objects inside it may have added entries, the key's own among them.
        EarlierObject const e { key, (uint32_t) index, offsetOf(start), (uint32_t) (m_p - start), depth };
        auto const same =
            std::find_if(m_earlier.begin(), m_earlier.end(), [key](EarlierObject const& x) { return x.key == key; });
        if (same != m_earlier.end())
            *same = e;
        else
            m_earlier.push_back(e);
        return true;
    }

    bool parseObject(size_t index, int depth)
    {
        if (depth > maxJSONDepth)
            return false;
        m_doc.m_nodes[index].type = Type::Object;
        ++m_p;
        skipWhitespace();
        if (m_p != m_end && *m_p == '}')
        {
            ++m_p;
            return true;
        }
        // Keys seen so far by a signature of their length and end bytes; a key whose
        // signature was seen is compared with the earlier keys.
        uint64_t signatures = 0;
        bool repeated = false;
        for (uint32_t count = 1;; ++count)
        {
            if (m_p == m_end || *m_p != '"')
                return false;
            uint32_t key = 0;
            uint32_t keyLength = 0;
            bool decoded = false;
            if (!parseString(key, keyLength, decoded) || keyLength == 0)
                return false;
            if (!repeated)
            {
                auto const* chars = (decoded ? m_doc.m_decoded.data() : m_begin) + key;
                auto const bit = uint64_t(1)
                                 << ((keyLength * 31 + (uint8_t) chars[0] * 7 + (uint8_t) chars[keyLength - 1]) & 63);
                if ((signatures & bit) != 0)
                    repeated = isEarlierKey(index, count - 1, std::string_view(chars, keyLength));
                signatures |= bit;
            }
            skipWhitespace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipWhitespace();
            if (!parseValue(depth, key, keyLength, decoded))
                return false;
            skipWhitespace();
            if (m_p == m_end)
                return false;
            if (*m_p == '}')
            {
                ++m_p;
                m_doc.m_nodes[index].count = count;
                m_doc.m_nodes[index].repeatedKeys = repeated;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
            skipWhitespace();
        }
    }

    /** Whether one of the first `members` members of the object at `index` has this key. */
    bool isEarlierKey(size_t index, uint32_t members, std::string_view key) const noexcept
    {
        auto const& nodes = m_doc.m_nodes;
        auto member = index + 1;
        for (uint32_t i = 0; i < members; ++i, member = nodes[member].next)
            if (m_doc.keyOf(nodes[member]) == key)
                return true;
        return false;
    }

    bool parseArray(size_t index, int depth)
    {
        if (depth > maxJSONDepth)
            return false;
        m_doc.m_nodes[index].type = Type::Array;
        ++m_p;
        skipWhitespace();
        if (m_p != m_end && *m_p == ']')
        {
            ++m_p;
            return true;
        }
        for (uint32_t count = 1;; ++count)
        {
            if (!parseValue(depth, 0, 0))
                return false;
            skipWhitespace();
            if (m_p == m_end)
                return false;
            if (*m_p == ']')
            {
                ++m_p;
                m_doc.m_nodes[index].count = count;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
            skipWhitespace();
        }
    }
};

namespace
{
/** Builds juce::var trees from a document's nodes. */
class VarBuilder
{
public:
    explicit VarBuilder(KeyTable& keys) noexcept : m_keys(keys) {}

    juce::var build(PlainJSONDocument::Value value, std::initializer_list<std::string_view> skipped = {})
    {
        if (value.isObject())
        {
            auto* object = new juce::DynamicObject();
            juce::var out(object);
            auto& properties = object->getProperties();
            for (auto member : value)
            {
                auto const key = member.key();
                if (skipped.size() != 0 && std::find(skipped.begin(), skipped.end(), key) != skipped.end())
                    continue;
                juce::Identifier const* name = m_keys.find(key);
                std::optional<juce::Identifier> own;
                if (name == nullptr)
                    name = &own.emplace(juce::String(juce::CharPointer_UTF8(key.data()),
                                                     juce::CharPointer_UTF8(key.data() + key.size())));
                properties.set(*name, build(member));
            }
            return out;
        }
        if (value.isArray())
        {
            juce::var out = juce::Array<juce::var>();
            auto* array = out.getArray();
            array->ensureStorageAllocated(value.size());
            for (auto element : value)
                array->add(build(element));
            return out;
        }
        return value.toVar();
    }

private:
    KeyTable& m_keys;
};
} // namespace

class PlainJSONDocument::Keys : public KeyTable
{};

PlainJSONDocument::PlainJSONDocument() = default;
PlainJSONDocument::~PlainJSONDocument() = default;

PlainJSONDocument::Keys& PlainJSONDocument::keys() const
{
    if (m_keys == nullptr)
        m_keys = std::make_unique<Keys>();
    return *m_keys;
}

bool PlainJSONDocument::parse(char const* text, size_t size)
{
    m_keys.reset();
    m_nodes.clear();
    m_decoded.clear();
    m_text = nullptr;
    // Offsets are 32 bits wide.
    if (size >= std::numeric_limits<uint32_t>::max())
        return false;
    m_text = text;
    // About one value per 11 bytes in our documents; the vector grows past that if needed.
    m_nodes.reserve(size / 10 + 4);
    if (Indexer(*this, text, size).run())
        return true;
    m_nodes.clear();
    m_decoded.clear();
    m_text = nullptr;
    return false;
}

void PlainJSONDocument::assign(juce::var const& value)
{
    m_keys.reset();
    m_nodes.clear();
    m_decoded.clear();
    m_text = nullptr;
    assignValue(value, 0, 0);
}

uint32_t PlainJSONDocument::store(juce::String const& text)
{
    auto const offset = (uint32_t) m_decoded.size();
    m_decoded.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return offset;
}

void PlainJSONDocument::assignValue(juce::var const& value, uint32_t key, uint32_t keyLength)
{
    auto const index = m_nodes.size();
    {
        auto& node = m_nodes.emplace_back();
        node.key = key;
        node.keyLength = keyLength;
        node.keyDecoded = true;
    }
    Type type = Type::Null;
    if (auto* object = value.getDynamicObject())
    {
        type = Type::Object;
        for (auto const& property : object->getProperties())
        {
            auto const name = property.name.toString();
            auto const offset = store(name);
            assignValue(property.value, offset, (uint32_t) name.getNumBytesAsUTF8());
        }
        m_nodes[index].count = (uint32_t) object->getProperties().size();
    }
    else if (auto const* array = value.getArray())
    {
        type = Type::Array;
        for (auto const& element : *array)
            assignValue(element, 0, 0);
        m_nodes[index].count = (uint32_t) array->size();
    }
    else if (value.isString())
    {
        type = Type::String;
        auto const text = value.toString();
        m_nodes[index].text = store(text);
        m_nodes[index].textLength = (uint32_t) text.getNumBytesAsUTF8();
        m_nodes[index].textDecoded = true;
    }
    else if (value.isBool())
    {
        type = (bool) value ? Type::True : Type::False;
    }
    else if (value.isInt())
    {
        type = Type::Int;
        m_nodes[index].integer = (int) value;
    }
    else if (value.isInt64())
    {
        type = Type::Int64;
        m_nodes[index].integer = (juce::int64) value;
    }
    else if (value.isDouble())
    {
        type = Type::Double;
        m_nodes[index].real = (double) value;
    }
    m_nodes[index].type = type;
    m_nodes[index].next = (uint32_t) m_nodes.size();
}

PlainJSONDocument::Value PlainJSONDocument::root() const noexcept
{
    return m_nodes.empty() ? Value() : Value(this, m_nodes.data());
}

std::string_view PlainJSONDocument::keyOf(Node const& node) const noexcept
{
    return std::string_view((node.keyDecoded ? m_decoded.data() : m_text) + node.key, node.keyLength);
}

std::string_view PlainJSONDocument::charsOf(Node const& node) const noexcept
{
    return std::string_view((node.textDecoded ? m_decoded.data() : m_text) + node.text, node.textLength);
}

PlainJSONDocument::Value PlainJSONDocument::Value::operator[](std::string_view key) const noexcept
{
    if (!isObject())
        return {};
    // The last member with the key; the first is the last in an object of distinct keys.
    auto const* nodes = m_doc->m_nodes.data();
    Node const* found = nullptr;
    auto const* member = m_node + 1;
    for (uint32_t i = 0; i < m_node->count; ++i, member = nodes + member->next)
        if (member->keyLength == key.size() && m_doc->keyOf(*member) == key)
        {
            found = member;
            if (!m_node->repeatedKeys)
                break;
        }
    return found != nullptr ? Value(m_doc, found) : Value();
}

std::string_view PlainJSONDocument::Value::sourceText() const noexcept
{
    if (m_node == nullptr || m_node->type == Type::String || m_doc->m_text == nullptr)
        return {};
    return std::string_view(m_doc->m_text + m_node->text, m_node->textLength);
}

juce::String PlainJSONDocument::Value::toString() const
{
    if (isString())
    {
        auto const chars = m_doc->charsOf(*m_node);
        return juce::String(juce::CharPointer_UTF8(chars.data()), juce::CharPointer_UTF8(chars.data() + chars.size()));
    }
    return toVar().toString();
}

juce::var PlainJSONDocument::Value::toVar() const
{
    switch (type())
    {
        case Type::Null: return {};
        case Type::False: return false;
        case Type::True: return true;
        case Type::Int: return (int) m_node->integer;
        case Type::Int64: return m_node->integer;
        case Type::Double: return m_node->real;
        case Type::String: return toString();
        case Type::Array:
        case Type::Object: return VarBuilder(m_doc->keys()).build(*this);
    }
    return {};
}

juce::var PlainJSONDocument::Value::toVarWithout(std::initializer_list<std::string_view> keys) const
{
    return isObject() ? VarBuilder(m_doc->keys()).build(*this, keys) : toVar();
}

PlainJSONDocument::Value::Iterator PlainJSONDocument::Value::begin() const noexcept
{
    return Iterator(m_doc, m_node != nullptr ? m_node + 1 : nullptr, (uint32_t) size());
}

PlainJSONDocument::Value::Iterator PlainJSONDocument::Value::end() const noexcept
{
    return Iterator(m_doc, nullptr, 0);
}

namespace
{
/*  A string as JUCE's writer escapes it: \" \\ \a \b \f \t \r \n by name, other
    control characters and DEL as \u00XX. From the first byte past ASCII on, the rest
    goes through JUCE's own escaping, which writes every other character as \uXXXX.
*/
void writeString(char const* text, std::string& out)
{
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    for (;;)
    {
        auto const* run = p;
        while (*p >= 32 && *p < 127 && *p != '"' && *p != '\\')
            ++p;
        out.append(reinterpret_cast<char const*>(run), reinterpret_cast<char const*>(p));
        auto const c = *p;
        switch (c)
        {
            case 0: return;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                if (c >= 0x80)
                {
                    auto const rest = juce::CharPointer_UTF8(reinterpret_cast<char const*>(p));
                    out += juce::JSON::escapeString(juce::StringRef(rest)).toStdString();
                    return;
                }
                {
                    char const* hex = "0123456789abcdef";
                    char const escaped[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 15] };
                    out.append(escaped, sizeof(escaped));
                }
                break;
        }
        ++p;
    }
}

template <typename Int>
void writeInteger(Int value, std::string& out)
{
    char digits[24];
    auto const end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.append(digits, end);
}

void writeValue(juce::var const& v, std::string& out)
{
    // The order of JUCE's writer: a value of two kinds is written as the first.
    if (v.isString())
    {
        auto const text = v.toString();
        out += '"';
        writeString(text.toRawUTF8(), out);
        out += '"';
    }
    else if (v.isVoid())
        out += "null";
    else if (v.isUndefined())
        out += "undefined";
    else if (v.isBool())
        out += static_cast<bool>(v) ? "true" : "false";
    else if (v.isDouble())
        out += std::isfinite(static_cast<double>(v)) ? v.toString().toStdString() : std::string("null");
    else if (v.isArray())
    {
        auto const& array = *v.getArray();
        out += '[';
        for (int i = 0; i < array.size(); ++i)
        {
            if (i > 0)
                out += ", ";
            writeValue(array.getReference(i), out);
        }
        out += ']';
    }
    else if (v.isObject())
    {
        auto* object = v.getDynamicObject();
        if (object == nullptr)
            return;
        if (typeid(*object) != typeid(juce::DynamicObject))
        {
            // A kind of object that may write itself otherwise.
            juce::MemoryOutputStream text;
            object->writeAsJSON(text, 0, true, 15);
            out.append(static_cast<char const*>(text.getData()), text.getDataSize());
            return;
        }
        out += '{';
        bool first = true;
        for (auto const& property : object->getProperties())
        {
            if (!std::exchange(first, false))
                out += ", ";
            out += '"';
            writeString(property.name.getCharPointer().getAddress(), out);
            out += "\": ";
            writeValue(property.value, out);
        }
        out += '}';
    }
    else if (v.isInt())
        writeInteger(static_cast<int>(v), out);
    else if (v.isInt64())
        writeInteger(static_cast<juce::int64>(v), out);
    else
        out += v.toString().toStdString();
}
} // namespace

void writeJSON(juce::var const& value, std::string& out)
{
    writeValue(value, out);
}

bool parsePlainJSON(char const* text, size_t size, juce::var& out)
{
    out = juce::var();
    PlainJSONDocument doc;
    if (!doc.parse(text, size))
        return false;
    out = doc.root().toVar();
    return true;
}
} // namespace kormi
