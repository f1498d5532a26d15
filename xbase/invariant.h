#pragma once
// Invariant checks of debug and sanitizer builds, for every layer: a broken invariant stops the
// program where it broke, with the condition and the place. Other builds compile the checks away,
// condition and all.
#if !defined(NDEBUG) || defined(LARIMOS_CHECKS)
#define LARIMOS_CHECKING 1
[[noreturn]] void LarimosInvariantFailed(const char* condition, const char* file, int line);
#define LARIMOS_INVARIANT(condition) ((condition) ? void(0) : LarimosInvariantFailed(#condition, __FILE__, __LINE__))
#else
#define LARIMOS_CHECKING 0
#define LARIMOS_INVARIANT(condition) ((void)0)
#endif
