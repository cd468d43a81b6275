// Included first by every header of the library: it is written in C++20,
// and a compiler on an earlier standard would otherwise stop at the first
// C++20 name it meets ("'span' is not a member of 'std'") without saying why.
#pragma once

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "kvx needs C++20: compile with -std=c++20, or link kvx::core, which asks for it"
#endif
