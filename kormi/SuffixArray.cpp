/*
 * Finds the objects whose text contains a query by binary search in a sorted table of suffixes.
 * addObject() appends bytes and owner indices in step, build() maps them to integer symbols and
 * sorts the suffixes, and findMatches() looks up the run that starts with the query. The symbols
 * depend on the number of objects, so an added object makes the table stale and m_built stays
 * false until the next build().
 */
#include "kormi/SuffixArray.h"

#include <algorithm>
#include <cstring>

namespace kormi
{
namespace
{
inline bool leq(int a1, int a2, int b1, int b2)
{
    return a1 < b1 || (a1 == b1 && a2 <= b2);
}

inline bool leq(int a1, int a2, int a3, int b1, int b2, int b3)
{
    return a1 < b1 || (a1 == b1 && leq(a2, a3, b2, b3));
}

// Stable sort of a[0, n) into b by the keys r[a[i]], each in [0, alphabetSize].
void radixSort(const int* a, int* b, const int* r, int n, int alphabetSize)
{
    std::vector<int> count(static_cast<size_t>(alphabetSize) + 1, 0);
    for (int i = 0; i < n; ++i)
        ++count[static_cast<size_t>(r[a[i]])];
    // Turns the counts into the first output slot of each key: counts 2, 0, 3 become 0, 2, 2.
    for (int i = 0, sum = 0; i <= alphabetSize; ++i)
    {
        const int t = count[static_cast<size_t>(i)];
        count[static_cast<size_t>(i)] = sum;
        sum += t;
    }
    // Walking forward keeps equal keys in their input order; the repeated passes in skew() depend
    // on that.
    for (int i = 0; i < n; ++i)
        b[count[static_cast<size_t>(r[a[i]])]++] = a[i];
}

// Kärkkäinen and Sanders' linear-time construction; s[n], s[n+1], s[n+2] are 0 and
// n >= 2.
void skew(const int* s, int* sa, int n, int alphabetSize)
{
    // n0, n1 and n2 count the positions with i mod 3 equal to 0, 1 and 2. n02 uses n0 in place of
    // n1 to make room for the dummy: n = 7 gives 3, 2, 2 and n02 = 5, for positions 1, 2, 4, 5 and
    // the dummy 7.
    const int n0 = (n + 2) / 3, n1 = (n + 1) / 3, n2 = n / 3, n02 = n0 + n2;
    // The three extra zeros are the end markers that the recursive call and the merge read past
    // n02.
    std::vector<int> s12(static_cast<size_t>(n02) + 3, 0), sa12(static_cast<size_t>(n02) + 3, 0);
    std::vector<int> s0(static_cast<size_t>(n0)), sa0(static_cast<size_t>(n0));

    // Positions i mod 3 != 0, with a dummy for mod 1 when n % 3 == 1.
    for (int i = 0, j = 0; i < n + (n0 - n1); ++i)
        if (i % 3 != 0)
            s12[static_cast<size_t>(j++)] = i;

    // Least significant symbol first: three stable passes leave the positions ordered by the
    // triple s[i], s[i + 1], s[i + 2]. The dummy at n reads up to s[n + 2], hence the padding of
    // s.
    radixSort(s12.data(), sa12.data(), s + 2, n02, alphabetSize);
    radixSort(sa12.data(), s12.data(), s + 1, n02, alphabetSize);
    radixSort(s12.data(), sa12.data(), s, n02, alphabetSize);

    // Name the triples; equal triples get equal names.
    int name = 0, c0 = -1, c1 = -1, c2 = -1;
    for (int i = 0; i < n02; ++i)
    {
        const int p = sa12[static_cast<size_t>(i)];
        if (s[p] != c0 || s[p + 1] != c1 || s[p + 2] != c2)
        {
            ++name;
            c0 = s[p];
            c1 = s[p + 1];
            c2 = s[p + 2];
        }
        // Mod 1 names fill the first n0 slots and mod 2 names follow, each in text order, so a
        // suffix of s12 stands for a suffix of s. With n0 = 3, position 4 goes to slot 1 and
        // position 5 to slot 4.
        if (p % 3 == 1)
            s12[static_cast<size_t>(p / 3)] = name;
        else
            s12[static_cast<size_t>(p / 3 + n0)] = name;
    }

    // Repeated names leave ties, which sorting s12 itself resolves. name is at least 1, so n02 is
    // at least 2 here, as skew() requires.
    if (name < n02)
    {
        skew(s12.data(), sa12.data(), n02, name);
        // Names give way to ranks, counted from 1 so that the zero padding sorts before them all.
        for (int i = 0; i < n02; ++i)
            s12[static_cast<size_t>(sa12[static_cast<size_t>(i)])] = i + 1;
    }
    else
    {
        for (int i = 0; i < n02; ++i)
            sa12[static_cast<size_t>(s12[static_cast<size_t>(i)] - 1)] = i;
    }

    // Taking the mod 1 suffixes in sorted order lists each position 3k by the rank of the suffix
    // at 3k + 1. One stable pass on the first symbol then finishes the mod 0 order.
    for (int i = 0, j = 0; i < n02; ++i)
        if (sa12[static_cast<size_t>(i)] < n0)
            s0[static_cast<size_t>(j++)] = 3 * sa12[static_cast<size_t>(i)];
    radixSort(s0.data(), sa0.data(), s, n0, alphabetSize);

    auto positionOf12 = [&](int t) {
        const int v = sa12[static_cast<size_t>(t)];
        return v < n0 ? v * 3 + 1 : (v - n0) * 3 + 2;
    };

    // Merge the sorted mod-0 suffixes with the sorted mod-1/2 suffixes.
    for (int p = 0, t = n0 - n1, k = 0; k < n; ++k)
    {
        const int i = positionOf12(t);
        const int j = sa0[static_cast<size_t>(p)];
        const int v = sa12[static_cast<size_t>(t)];
        // Compares symbols until both remainders have a rank in s12. A mod 1 suffix needs one
        // symbol, since i + 1 is mod 2 and j + 1 is mod 1; a mod 2 suffix needs two.
        const bool twelveFirst =
            v < n0 ? leq(s[i], s12[static_cast<size_t>(v + n0)], s[j], s12[static_cast<size_t>(j / 3)])
                   : leq(s[i], s[i + 1], s12[static_cast<size_t>(v - n0 + 1)], s[j], s[j + 1],
                         s12[static_cast<size_t>(j / 3 + n0)]);
        if (twelveFirst)
        {
            sa[k] = i;
            // When one side runs out, the rest of the other is already in order; copying it takes
            // k to n and ends the outer loop.
            if (++t == n02)
                for (++k; p < n0; ++p, ++k)
                    sa[k] = sa0[static_cast<size_t>(p)];
        }
        else
        {
            sa[k] = j;
            if (++p == n0)
                for (++k; t < n02; ++t, ++k)
                    sa[k] = positionOf12(t);
        }
    }
}
} // namespace

SuffixArray::~SuffixArray() = default;

void SuffixArray::addObject(IObject* object)
{
    addObject(std::unique_ptr<IObject>(object));
}

void SuffixArray::addObject(std::unique_ptr<IObject> object)
{
    if (object == nullptr)
        return;
    const int index = getNumObjects();
    if (const char* text = object->str())
    {
        const auto length = std::strlen(text);
        for (size_t i = 0; i < length; ++i)
        {
            m_bytes.push_back(static_cast<unsigned char>(text[i]));
            m_owner.push_back(index);
        }
    }
    // Appended even when str() gives null, so there is exactly one separator per object and
    // build() numbers them from 1 to the object count.
    m_bytes.push_back(0);
    m_owner.push_back(-1);
    m_objects.push_back(std::move(object));
    m_built = false;
}

void SuffixArray::build()
{
    const int n = static_cast<int>(m_bytes.size());
    const int objects = getNumObjects();
    m_symbols.assign(static_cast<size_t>(n) + 3, 0);

    // For the texts "ab" and "b", objects is 2, so the symbols are 100 101 1 101 2 and the sorted
    // suffixes start at 2, 4, 0, 1, 3. The query "b" becomes 101 and matches positions 1 and 3,
    // one in each object.
    for (int i = 0, separator = 0; i < n; ++i)
        m_symbols[static_cast<size_t>(i)] =
            m_owner[static_cast<size_t>(i)] < 0 ? 1 + separator++ : objects + 1 + m_bytes[static_cast<size_t>(i)];

    skewSuffixArray(m_symbols, m_suffixes, n, objects + 256);
    m_built = true;
}

void SuffixArray::clear()
{
    m_objects.clear();
    m_bytes.clear();
    m_owner.clear();
    m_symbols.clear();
    m_suffixes.clear();
    m_built = false;
}

void SuffixArray::findMatches(const std::string& query, std::vector<const IObject*>& out) const
{
    out.clear();
    if (!m_built || query.empty() || m_suffixes.empty())
        return;

    const int n = static_cast<int>(m_suffixes.size());
    const int objects = getNumObjects();
    std::vector<int> key(query.size());
    for (size_t i = 0; i < query.size(); ++i)
        key[i] = objects + 1 + static_cast<unsigned char>(query[i]);

    // < 0 when the suffix at pos sorts before the query, 0 when it starts with it.
    auto compare = [&](int pos) {
        for (size_t i = 0; i < key.size(); ++i)
        {
            const int s = m_symbols[static_cast<size_t>(pos) + i]; // the end marker 0 stops it
            if (s != key[i])
                return s < key[i] ? -1 : 1;
        }
        return 0;
    };

    // Finds the first suffix that does not sort before the query; those that start with it follow
    // in one run.
    int lo = 0, hi = n;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (compare(m_suffixes[static_cast<size_t>(mid)]) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A match begins with a byte symbol, never a separator, so its m_owner entry is a valid index
    // and not -1.
    for (int k = lo; k < n && compare(m_suffixes[static_cast<size_t>(k)]) == 0; ++k)
        out.push_back(
            m_objects[static_cast<size_t>(m_owner[static_cast<size_t>(m_suffixes[static_cast<size_t>(k)])])].get());
}

void SuffixArray::skewSuffixArray(const std::vector<int>& text, std::vector<int>& suffixArray, int n, int alphabetSize)
{
    suffixArray.assign(static_cast<size_t>(std::max(n, 0)), 0);
    if (n <= 0)
        return;
    if (n == 1)
    {
        suffixArray[0] = 0;
        return;
    }
    // Text without room for the padding is copied into a zero-filled buffer; longer text is used
    // in place, so its entries n to n + 2 must be 0.
    if (text.size() < static_cast<size_t>(n) + 3)
    {
        std::vector<int> padded(static_cast<size_t>(n) + 3, 0);
        std::copy_n(text.begin(), static_cast<std::ptrdiff_t>(std::min(text.size(), static_cast<size_t>(n))),
                    padded.begin());
        skew(padded.data(), suffixArray.data(), n, alphabetSize);
        return;
    }
    skew(text.data(), suffixArray.data(), n, alphabetSize);
}
} // namespace kormi
