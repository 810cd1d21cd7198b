#!/usr/bin/env bash
# The Debian package of the library: deb_test.sh BUILD_DIR makes it with
# cpack and checks that it holds the libraries, the public headers (and no
# internal one), the CMake package and vrell.pc, and that it names its
# dependencies.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "cpack failed"; }
deb=$(find "$tmp" -maxdepth 1 -name 'libvrell-dev_*.deb' | head -n1)
[[ -n "$deb" ]] || fail "no libvrell-dev package made"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's@^\./@/@' >"$tmp/files"

for want in /usr/include/vrell/vrell.h /usr/include/vrell/version.h \
            /usr/include/vrell/runtime/image.h /usr/include/vrell/draw/rotozoom.h /usr/include/vrell/gl/gl.h \
            /usr/lib/cmake/vrell/vrell-config.cmake /usr/lib/cmake/vrell/vrell-config-version.cmake \
            /usr/lib/cmake/vrell/vrell-targets.cmake /usr/lib/pkgconfig/vrell.pc \
            /usr/lib/libvrell-runtime.a /usr/lib/libvrell-draw.a /usr/lib/libvrell-gl.a; do
  grep -qx "$want" "$tmp/files" || fail "the package lacks $want"
done
if grep -q '_internal\.h$' "$tmp/files"; then fail "the package holds internal headers: $(grep '_internal\.h$' "$tmp/files" | tr '\n' ' ')"; fi
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libsdl2-dev libgl-dev libglu1-mesa-dev libegl-dev; do
  [[ "$depends" == *$dep* ]] || fail "the package does not depend on $dep (Depends: $depends)"
done
echo "$(basename "$deb"): $(wc -l <"$tmp/files") entries, Depends: $depends"
