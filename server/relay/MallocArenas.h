// server/relay/MallocArenas.h — the relay's limit on glibc's malloc arenas.
//
// glibc gives each thread that contends its own arena and keeps what it frees there; with a link
// loop per core, a burst of links that came and went stayed in memory (partly used pages in every
// loop's arena, which malloc_trim cannot return). The relay shares kRelayMallocArenas among all.
#pragma once
#include <cstdlib>  // defines __GLIBC__ on glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace relay {

constexpr int kRelayMallocArenas = 2;

// 0 keeps glibc's own choice. Call before any thread starts.
inline void LimitMallocArenas(int arenas) {
#ifdef __GLIBC__
    if (arenas > 0) mallopt(M_ARENA_MAX, arenas);
#else
    (void)arenas;
#endif
}

}  // namespace relay
