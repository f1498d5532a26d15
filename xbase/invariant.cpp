#include "xbase/invariant.h"

#include <cstdio>
#include <cstdlib>

#if LARIMOS_CHECKING
void LarimosInvariantFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}
#endif
