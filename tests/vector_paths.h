// The blitter's vector paths that this build and this CPU have, for tests
// that compare each of them with the plain path.
#pragma once

#include <vector>

#include <vrell/draw/rotozoom_internal.h>

inline std::vector<vrell::RotozoomPath> vector_paths() {
    std::vector<vrell::RotozoomPath> paths;
    for (const vrell::RotozoomPath p :
         {vrell::RotozoomPath::sse4, vrell::RotozoomPath::avx2, vrell::RotozoomPath::avx512})
        if (vrell::rotozoom_rows(p) != nullptr) paths.push_back(p);
    return paths;
}
