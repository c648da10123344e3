#pragma once

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

/*  The node: every frame and every client message is made of JSON objects
    {"id": integer, "value": value}. A composite node's value is an object whose members
    are its child nodes under their names, in the order the children were first built.

    A record (Field, or a document) holds the node's current value as the model gave it
    and a reference to its node in the server's tree, empty until first built. Builders
    (object::toJSON, object::toValue) write the tree from the records; nothing else
    writes the tree.
*/
namespace vapi
{
using Allocator = rapidjson::MemoryPoolAllocator<>;
using Json = rapidjson::GenericValue<rapidjson::UTF8<>, Allocator>;

namespace key
{
inline constexpr char id[] = "id";
inline constexpr char value[] = "value";
} // namespace key

/** A name given as a template argument (the member name of a node in its parent). */
template <size_t N>
struct NodeName
{
    constexpr NodeName(char const (&s)[N]) { std::copy_n(s, N, text); }
    char text[N] {};
};

/** The value of a node that is only a command: always null. */
struct Null
{};

/** The record of one field node of type V. */
template <uint32_t Id, NodeName Name, class V>
struct Field
{
    static constexpr uint32_t id = Id;
    static constexpr char const* name = Name.text;
    V m_value {};
    mutable Json* m_pNode = nullptr;
};

namespace object
{
/** Fills or refreshes a composite value from its record; one specialisation per type. */
template <class T>
void toValue(T const& record, Json& value, Allocator& allocator);

inline void assign(bool v, Json& json, Allocator&)
{
    json.SetBool(v);
}
inline void assign(int32_t v, Json& json, Allocator&)
{
    json.SetInt(v);
}
/** A value that is not finite is written as 0: JSON has no form for it. */
inline void assign(double v, Json& json, Allocator&)
{
    json.SetDouble(std::isfinite(v) ? v : 0.0);
}
/** The text is copied into the tree. */
inline void assign(std::string const& v, Json& json, Allocator& allocator)
{
    json.SetString(v.data(), (rapidjson::SizeType) v.size(), allocator);
}
/** Created null; a refresh leaves it alone. */
inline void assign(Null, Json&, Allocator&) {}
template <class V>
void assign(V const& v, Json& json, Allocator& allocator)
{
    toValue<V>(v, json, allocator);
}

/*  Builds T's node from its record, or refreshes it in place. A node that does not
    exist yet is appended to parent (which must then be given) under T's name; an
    existing node has its "value" overwritten and parent is not used. Returns the node.
    Appending may move the parent's other members: the caller rebinds them (children()).
*/
template <class T>
Json* toJSON(T const* record, Json* parent, Allocator& allocator)
{
    if (record->m_pNode == nullptr)
    {
        Json node(rapidjson::kObjectType);
        node.AddMember(rapidjson::StringRef(key::id), Json(T::id), allocator);
        Json value;
        assign(record->m_value, value, allocator);
        node.AddMember(rapidjson::StringRef(key::value), value, allocator);
        parent->AddMember(rapidjson::StringRef(T::name), node, allocator);
        record->m_pNode = &parent->FindMember(T::name)->value;
        return record->m_pNode;
    }
    assign(record->m_value, record->m_pNode->FindMember(key::value)->value, allocator);
    return record->m_pNode;
}

/*  The composite part of toValue: a null value becomes an object holding every child
    node in the order given; an object has every child refreshed in place.
*/
template <class... Records>
void children(Json& value, Allocator& allocator, Records const&... records)
{
    if (value.IsNull())
    {
        value.SetObject();
        (toJSON(&records, &value, allocator), ...);
        // The object's member array may have moved while it grew.
        ((records.m_pNode = &value.FindMember(Records::name)->value), ...);
    }
    else
    {
        (toJSON(&records, nullptr, allocator), ...);
    }
}
} // namespace object

/*  One frame's text: the node wrapped in {"id": id, "value": ...} for each id of the
    zero-terminated path, outermost first (an empty path gives the node alone); compact
    JSON, written into a buffer of its own.
*/
std::string writeFrame(uint32_t const* path, Json const& node);
} // namespace vapi
