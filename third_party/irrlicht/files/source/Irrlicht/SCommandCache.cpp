#include "SCommandCache.h"

namespace irr
{
namespace scene
{

bool SCommandCache::Recording = false;

} // end namespace scene
} // end namespace irr
