#!/usr/bin/env bash
# The Debian package of the library: deb_test.sh BUILD_DIR makes it with
# cpack and checks that it holds the libraries, the public headers (and no
# internal one), the CMake package, vrell.pc and the copyright file with the
# licence, and that it names its dependencies.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The package lands in the folder cpack runs in, where the README says.
(cd "$tmp" && cpack --config "$build_dir/CPackConfig.cmake" -G DEB) >"$tmp/log" 2>&1 ||
  { cat "$tmp/log" >&2; fail "cpack failed"; }
deb="$tmp/libvrell-dev_1.0.0_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb") in the folder cpack ran in: $(ls "$tmp")"
# The sixth field is the path (a link's target follows it).
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's@^\./@/@' >"$tmp/files"

for want in /usr/include/vrell/vrell.h /usr/include/vrell/version.h \
            /usr/include/vrell/runtime/image.h /usr/include/vrell/draw/rotozoom.h /usr/include/vrell/gl/gl.h \
            /usr/lib/cmake/vrell/vrell-config.cmake /usr/lib/cmake/vrell/vrell-config-version.cmake \
            /usr/lib/cmake/vrell/vrell-targets.cmake /usr/lib/pkgconfig/vrell.pc \
            /usr/share/doc/libvrell-dev/copyright; do
  grep -qx "$want" "$tmp/files" || fail "the package lacks $want"
done
# The libraries as the build made them: static, or shared with the link a
# program is built against.
for lib in runtime draw gl; do
  grep -qxE "/usr/lib/libvrell-$lib\.(a|so)" "$tmp/files" || fail "the package lacks /usr/lib/libvrell-$lib.a or .so"
done
if grep -q '_internal\.h$' "$tmp/files"; then fail "the package holds internal headers: $(grep '_internal\.h$' "$tmp/files" | tr '\n' ' ')"; fi
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/libvrell-dev/copyright)
for line in "License: Zlib" "Files: vrell/runtime/font_8x8.cpp vrell/runtime/font_8x14.cpp" \
            " 3. This notice may not be removed or altered from any source distribution."; do
  grep -qxF "$line" <<<"$copyright" || fail "the copyright file lacks the line \"$line\""
done
depends=$(dpkg-deb -f "$deb" Depends)
# libegl1: headless OpenGL loads libEGL.so.1 when it is first asked for.
for dep in libsdl2-dev libgl-dev libglu1-mesa-dev libegl1; do
  [[ "$depends" == *$dep* ]] || fail "the package does not depend on $dep (Depends: $depends)"
done
echo "$(basename "$deb"): $(wc -l <"$tmp/files") entries, Depends: $depends"
