#include "ombrix/Layer.h"

namespace ombrix
{
int hostTransposition()
{
    return 0; // until the plug-in is linked to its host application
}
} // namespace ombrix
