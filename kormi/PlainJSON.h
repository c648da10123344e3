#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kormi
{
/*  A JSON document read without building a juce::var tree: one pass indexes the text
    into a flat list of values, which are then read in place. A reader takes what it
    needs as plain values (numbers, strings) and turns only the parts it hands on to
    code that wants a juce::var into one (toVar).

    parse() takes the plain form our writers produce and gives exactly the values that
    the general reader (kormi::parseJSON) gives for it (same types,
    int, int64 or double as JUCE picks them, same property order, the last of repeated
    keys in the place of the first):
    bytes 1..127 only; an object or an array at the top, with nothing but white space
    after it; white space is space, tab, CR or LF; double-quoted strings whose characters
    are printable (0x20..0x7f), with the escapes \" \\ \/ \a \b \f \n \r \t and \uXXXX
    (not 0000, not a surrogate); no empty keys; numbers -?d+(.d+)?([eE][+-]?d+)? with at
    most 18 integer digits and 9 exponent digits; true, false, null; no trailing commas;
    at most maxJSONDepth levels. It returns false for any other text (malformed or not),
    leaving the document empty: the caller then takes the general path, and may hand
    the value it gives to assign().
*/
class PlainJSONDocument
{
public:
    enum class Type : uint8_t
    {
        Null,
        False,
        True,
        Int,
        Int64,
        Double,
        String,
        Array,
        Object
    };

    class Value;

    PlainJSONDocument();
    ~PlainJSONDocument();
    PlainJSONDocument(PlainJSONDocument const&) = delete;
    PlainJSONDocument& operator=(PlainJSONDocument const&) = delete;

    /*  Indexes plain text; false, with an empty document, for any other text. The
        document reads the text in place: the text must live as long as the document.
    */
    bool parse(char const* text, size_t size);

    /** The document of a value parsed elsewhere (the general path). */
    void assign(juce::var const& value);

    /** The top value; absent when the document is empty. */
    Value root() const noexcept;

private:
    friend class Value;

    struct Node
    {
        Type type = Type::Null;
        bool keyDecoded = false; // the key is in m_decoded, else in the text
        bool textDecoded = false; // the same for a string's characters
        bool repeatedKeys = false; // an object with a key more than once
        uint32_t next = 0; // the node after this value and everything in it
        uint32_t key = 0; // a member's key
        uint32_t keyLength = 0;
        uint32_t text = 0; // a string's characters; the source text of anything else
        uint32_t textLength = 0;
        union
        {
            juce::int64 integer;
            double real;
            uint32_t count; // members of an object, elements of an array
        };
        Node() : integer(0) {}
    };

    class Indexer;
    class Keys;

    Keys& keys() const;
    std::string_view keyOf(Node const& node) const noexcept;
    std::string_view charsOf(Node const& node) const noexcept;
    void assignValue(juce::var const& value, uint32_t key, uint32_t keyLength);
    uint32_t store(juce::String const& text);

    char const* m_text = nullptr;
    std::vector<Node> m_nodes;
    std::string m_decoded; // strings and keys with escapes, decoded; every string of an assigned value
    // The identifiers of the keys met so far by toVar(), kept for the next calls: a
    // document is read by one thread at a time.
    mutable std::unique_ptr<Keys> m_keys;
};

/*  A value of a document, or an absent one (a missing member), valid as long as its
    document. Reading a member of anything but an object gives an absent value, and
    iterating over anything but an object or an array gives nothing.
*/
class PlainJSONDocument::Value
{
public:
    Value() = default;

    bool exists() const noexcept { return m_node != nullptr; }
    Type type() const noexcept { return m_node != nullptr ? m_node->type : Type::Null; }
    bool isObject() const noexcept { return type() == Type::Object; }
    bool isArray() const noexcept { return type() == Type::Array; }
    bool isString() const noexcept { return m_node != nullptr && m_node->type == Type::String; }

    /** The last member with this key, as juce::var's property lookup finds it. */
    Value operator[](std::string_view key) const noexcept;
    Value operator[](juce::Identifier const& key) const noexcept
    {
        return (*this)[std::string_view(key.getCharPointer().getAddress())];
    }
    Value operator[](char const* key) const noexcept { return (*this)[std::string_view(key)]; }
    template <typename Key>
    bool has(Key const& key) const noexcept
    {
        return (*this)[key].exists();
    }

    /** Members of an object or elements of an array; 0 for anything else. */
    int size() const noexcept { return isObject() || isArray() ? (int) m_node->count : 0; }

    /** The key of an object's member. */
    std::string_view key() const noexcept { return m_node != nullptr ? m_doc->keyOf(*m_node) : std::string_view(); }

    /*  The value's source text; empty for a string and for a value given to assign().
        Two values of one document with the same non-empty text are the same value.
    */
    std::string_view sourceText() const noexcept;

    /** The text of a string; anything else as juce::var's toString() gives it. */
    juce::String toString() const;

    /** The value as kormi::parseJSON gives it: void when absent; a new tree for an object or an array. */
    juce::var toVar() const;

    /** An object as a var without the members of the given keys. */
    juce::var toVarWithout(std::initializer_list<std::string_view> keys) const;

    /** Iterates over an array's elements or an object's members. */
    class Iterator
    {
    public:
        Value operator*() const noexcept { return Value(m_doc, m_node); }
        Iterator& operator++() noexcept
        {
            m_node = m_doc->m_nodes.data() + m_node->next;
            --m_left;
            return *this;
        }
        bool operator!=(Iterator const& other) const noexcept { return m_left != other.m_left; }

    private:
        friend class Value;
        Iterator(PlainJSONDocument const* doc, Node const* node, uint32_t left) noexcept
            : m_doc(doc), m_node(node), m_left(left)
        {
        }
        PlainJSONDocument const* m_doc;
        Node const* m_node;
        uint32_t m_left;
    };
    Iterator begin() const noexcept;
    Iterator end() const noexcept;

private:
    friend class PlainJSONDocument;
    Value(PlainJSONDocument const* doc, Node const* node) noexcept : m_doc(doc), m_node(node) {}

    PlainJSONDocument const* m_doc = nullptr;
    Node const* m_node = nullptr;
};

/*  Parses JSON text of the plain form (see PlainJSONDocument) into exactly the value
    that the general reader (kormi::parseJSON) gives for it, several times faster. Returns false for any other text, leaving out void: the
    caller then takes the general path (kormi::parseJSON), which also
    words the error of malformed text.
*/
bool parsePlainJSON(char const* text, size_t size, juce::var& out);

/*  Appends the text of a value on one line: the very bytes of
    juce::JSON::toString(value, true), written straight into a string.
*/
void writeJSON(juce::var const& value, std::string& out);
} // namespace kormi
