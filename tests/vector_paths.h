// The blitter's vector paths that this build and this CPU have, for tests
// that compare each of them with the plain path. A path it lacks is named
// once per test program, in one line.
#pragma once

#include <cstdio>
#include <vector>

#include <vrell/draw/rotozoom_internal.h>

inline std::vector<vrell::RotozoomPath> vector_paths() {
    static bool told = false;
    std::vector<vrell::RotozoomPath> paths;
    for (const vrell::RotozoomPath p :
         {vrell::RotozoomPath::sse4, vrell::RotozoomPath::avx2, vrell::RotozoomPath::avx512}) {
        if (vrell::rotozoom_rows(p) != nullptr) paths.push_back(p);
        else if (!told) std::printf("skipped: this CPU or build has no %s path\n", vrell::rotozoom_path_name(p));
    }
    told = true;
    return paths;
}
