#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kormi
{
/*  A substring index over the texts of many objects (resource names, samples-map
    names). Fill it with addObject(), then build(), then query with findMatches().

    Each object's text is followed by a separator unique to that object, so a match
    never spans two objects. Symbols are unsigned: the end marker is 0, the separator
    of object i is 1 + i and byte b is objectCount + 1 + b, so bytes of any value
    (UTF-8 included) sort after every separator and compare as unsigned.

    The index owns its objects and deletes them in clear() and in its destructor.
    Not thread-safe: one thread fills and builds it, and queries must not overlap a
    fill or a build.
*/
class SuffixArray
{
public:
    class IObject
    {
    public:
        virtual ~IObject() = default;
        /** The object's text, NUL-terminated UTF-8, valid while the object lives. */
        virtual const char* str() const = 0;
    };

    SuffixArray() = default;
    ~SuffixArray();

    SuffixArray(const SuffixArray&) = delete;
    SuffixArray& operator=(const SuffixArray&) = delete;

    /** Takes ownership of object and appends its text; null is ignored. The index
        must be built again before it answers queries. */
    void addObject(IObject* object);
    void addObject(std::unique_ptr<IObject> object);

    /** Builds the suffix table over everything added so far. */
    void build();

    /** Deletes every object and empties the index. */
    void clear();

    /** Empties out, then appends the object of every place where the query's bytes
        occur (an object once per occurrence), in suffix order. Case-sensitive. An
        empty query, an empty index or one not built since the last addObject() gives
        nothing. */
    void findMatches(const std::string& query, std::vector<const IObject*>& out) const;

    int getNumObjects() const noexcept { return static_cast<int>(m_objects.size()); }
    bool isBuilt() const noexcept { return m_built; }

    /*  The skew (DC3) construction: fills suffixArray with the start positions of the
        n suffixes of text[0, n) in ascending order. Symbols of the text lie in
        [1, alphabetSize]; text holds at least n + 3 entries, the last three 0.
    */
    static void skewSuffixArray(const std::vector<int>& text, std::vector<int>& suffixArray, int n, int alphabetSize);

private:
    std::vector<std::unique_ptr<IObject>> m_objects;
    std::vector<unsigned char> m_bytes; // one per text position; 0 at a separator
    std::vector<int> m_owner; // object index per position; -1 at a separator
    std::vector<int> m_symbols; // the mapped text, made by build()
    std::vector<int> m_suffixes;
    bool m_built = false;
};
} // namespace kormi
