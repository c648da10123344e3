/*
 * Checks kormi::SuffixArray against a plain std::string::find search, then its empty and unbuilt
 * states, its ownership of objects and its static suffix sorting. Texts enter the index as Name
 * objects, which it takes over, and build must run after the last addition before anything is
 * found. viaIndex turns the returned pointers into counts per text, the same form that bruteForce
 * produces, so the two maps compare directly.
 */
#include "kormi/SuffixArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace
{
// Counts its living instances in the constructor and destructor, which lets a test see when the
// index deletes what it was given.
struct Name : kormi::SuffixArray::IObject
{
    explicit Name(std::string t) : text(std::move(t)) { ++alive; }
    ~Name() override { --alive; }
    const char* str() const override { return text.c_str(); }

    std::string text;
    static inline int alive = 0;
};

// Occurrences of query per object text, by brute force.
std::map<std::string, int> bruteForce(const std::vector<std::string>& texts, const std::string& query)
{
    std::map<std::string, int> found;
    // std::string::find meets an empty query at every position, whereas the index is expected to
    // return nothing for it.
    if (query.empty())
        return found;
    // Advancing by one byte counts overlapping hits: "aa" occurs five times in "aaaaaa". Equal
    // texts share one count.
    for (auto const& text : texts)
        for (size_t at = text.find(query); at != std::string::npos; at = text.find(query, at + 1))
            ++found[text];
    return found;
}

struct Corpus
{
    const char* label;
    std::vector<std::string> texts;
    // Queries that cutting up the texts may not yield, among them some that would match across the
    // border of two texts. "rfoo" must find nothing, and "oob" must count for "foobar" but not for
    // "foo" followed by "bar".
    std::vector<std::string> extraQueries;
};

std::vector<std::string> numbered(int count, const std::string& stem)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(stem + " " + std::to_string(i) + (i % 3 == 0 ? " \xC3\xA9t\xC3\xA9" : " pad"));
    return texts;
}

std::vector<Corpus> corpora()
{
    // Matching goes by bytes, so "\xC3", half a character, is a query like any other.
    return {
        { "ascii names",
          { "grand piano", "electric piano", "pop rock", "slow rock 8beat", "Piano Ballad" },
          { "piano", "Piano", "rock", "o", "8beat", "zzz", "pianoelectric" } },
        { "utf8 names",
          { "caf\xC3\xA9",
            "\xC3\xBC"
            "ber",
            "\xE6\x97\xA5\xE6\x9C\xAC", "na\xC3\xAFve caf\xC3\xA9 \xE6\x97\xA5" },
          { "\xC3\xA9", "\xC3", "\xE6\x97\xA5", "caf\xC3\xA9", "\xC3\xA9\xC3\xBC" } },
        { "130 objects", numbered(130, "style"), { "style 12", "\xC3\xA9", "pad", "129" } },
        { "300 objects", numbered(300, "preset"), { "preset 2", "t 29", "\xC3\xA9t\xC3\xA9", "299 pad" } },
        { "repeated substrings",
          { "aaaaaa", "abababab", "aaa", "ba", "a" },
          { "aa", "aba", "bab", "aaaaaa", "aaaaaaa" } },
        { "query spanning two objects", { "foo", "bar", "foobar" }, { "oob", "foobar", "obar", "rfoo" } },
        { "empty texts", { "", "x", "" }, { "x", "xx" } },
    };
}

// findMatches is expected to give one entry per occurrence, not per object, which is why the
// entries are counted.
std::map<std::string, int> viaIndex(const kormi::SuffixArray& index, const std::string& query)
{
    std::vector<const kormi::SuffixArray::IObject*> out { nullptr }; // must be emptied first
    index.findMatches(query, out);
    std::map<std::string, int> found;
    for (auto const* object : out)
    {
        EXPECT_NE(object, nullptr);
        // EXPECT_NE does not stop the test, so a null must be skipped before it is dereferenced.
        if (object == nullptr)
            continue;
        auto const* name = static_cast<const Name*>(object);
        found[name->text] += 1;
    }
    return found;
}
} // namespace

TEST(SuffixArray, AgreesWithBruteForceSearch)
{
    for (auto const& corpus : corpora())
    {
        SCOPED_TRACE(corpus.label);
        kormi::SuffixArray index;
        for (auto const& text : corpus.texts)
            index.addObject(new Name(text));
        index.build();

        std::set<std::string> queries(corpus.extraQueries.begin(), corpus.extraQueries.end());
        // Large corpora give only every 17th text for queries: 130 texts yield the eight at 0, 17
        // and so on up to 119.
        for (size_t o = 0; o < corpus.texts.size(); o += (corpus.texts.size() > 50 ? 17u : 1u))
        {
            auto const& t = corpus.texts[o];
            // Every piece of one to six bytes, including those that begin or end inside a UTF-8
            // character.
            for (size_t a = 0; a < t.size(); ++a)
                for (size_t len = 1; a + len <= t.size() && len <= 6; ++len)
                    queries.insert(t.substr(a, len));
        }

        for (auto const& q : queries)
        {
            SCOPED_TRACE(q);
            EXPECT_EQ(viaIndex(index, q), bruteForce(corpus.texts, q));
        }
    }
}

TEST(SuffixArray, EmptyIndexEmptyQueryAndUnbuiltIndexFindNothing)
{
    kormi::SuffixArray index;
    EXPECT_TRUE(viaIndex(index, "abc").empty());
    // Building with no objects is allowed and leaves an index that finds nothing.
    index.build();
    EXPECT_TRUE(viaIndex(index, "abc").empty());

    index.addObject(new Name("abc"));
    EXPECT_TRUE(viaIndex(index, "abc").empty()) << "not built since the last addition";
    index.build();
    EXPECT_EQ(viaIndex(index, "abc").size(), 1u);
    EXPECT_TRUE(viaIndex(index, "").empty());
    // A null object is ignored and does not raise the count.
    index.addObject(nullptr);
    EXPECT_EQ(index.getNumObjects(), 1);
}

TEST(SuffixArray, OwnsItsObjects)
{
    // The counter is static and shared with the other tests, so it is set to a known start.
    Name::alive = 0;
    {
        kormi::SuffixArray index;
        index.addObject(new Name("one"));
        index.addObject(std::make_unique<Name>("two"));
        index.build();
        EXPECT_EQ(Name::alive, 2);
        // Clearing deletes the objects at once and leaves the index usable for new additions.
        index.clear();
        EXPECT_EQ(Name::alive, 0);
        EXPECT_EQ(index.getNumObjects(), 0);
        EXPECT_TRUE(viaIndex(index, "one").empty());

        index.addObject(new Name("three"));
        index.build();
        EXPECT_EQ(viaIndex(index, "hre").size(), 1u);
        EXPECT_EQ(Name::alive, 1);
    }
    EXPECT_EQ(Name::alive, 0);
}

TEST(SuffixArray, SkewConstructionSortsEverySuffix)
{
    // A fixed seed makes the texts the same in each run.
    std::mt19937 random(7);
    for (int n = 0; n < 300; ++n)
    {
        // Alphabets of one to five values force long common prefixes. Each length divisible by
        // seven gets 300 values more: n = 7 gives 303.
        const int alphabet = 1 + n % 5 + (n % 7 == 0 ? 300 : 0);
        // The three zeros past the end serve a construction that compares values in threes. They
        // lie below the text's values, which start at 1.
        std::vector<int> text(static_cast<size_t>(n) + 3, 0);
        for (int i = 0; i < n; ++i)
            text[static_cast<size_t>(i)] = 1 + static_cast<int>(random() % static_cast<unsigned>(alphabet));

        std::vector<int> expected(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            expected[static_cast<size_t>(i)] = i;
        // The comparison ends at n, so a suffix that is the start of another sorts before it. No
        // two suffixes have the same length, hence there are no ties and the order is unique.
        std::sort(expected.begin(), expected.end(), [&](int a, int b) {
            return std::lexicographical_compare(text.begin() + a, text.begin() + n, text.begin() + b, text.begin() + n);
        });

        std::vector<int> actual;
        kormi::SuffixArray::skewSuffixArray(text, actual, n, alphabet);
        ASSERT_EQ(actual, expected) << "length " << n;
    }
}
