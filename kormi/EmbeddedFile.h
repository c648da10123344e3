#pragma once

#include <cstddef>

namespace kormi
{
/*  A file compiled into the program (see cmake/EmbeddedResources.cmake): its name
    without folder, its bytes, followed by one 0 byte that size does not count, and
    its size. Tables of them are constant for the life of the program.
*/
struct EmbeddedFile
{
    char const* name;
    unsigned char const* data;
    std::size_t size;
};
} // namespace kormi
