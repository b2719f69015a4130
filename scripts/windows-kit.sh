#!/usr/bin/env bash
# Builds the Windows kit: Qt (qtbase: Core, Gui, Widgets, Test and the windows and offscreen
# platforms) and a static libjpeg-turbo for 64-bit Windows, cross-compiled with MinGW-w64 from
# Debian's own source packages, with Qt's Polish translation (translations/qtbase_pl.qm), and
# prints the kit's folder on standard output.
#
#   scripts/windows-kit.sh        (CZAS_JOBS jobs, by default one per core)
#
# The kit lives outside the repository, in ${XDG_CACHE_HOME:-~/.cache}/czasomir/<name>, where the
# name carries the two source versions and a hash of how they are built (the configure options
# below, the toolchain file, the compiler's version). A kit is complete only once its stamp file is
# written, last; then the next run only prints its folder. An interrupted build starts over. The
# translation is a step of its own, with its own stamp (translations/.complete, naming the package
# it came from): it is added to a kit built before it, and taken again when the host's package
# changes, without touching the Qt build or the kit's name.
#
# The sources come from the Debian mirror this machine already uses, through apt with a private
# deb-src list: the Sources index is checked against the archive's signature and each file against
# its hash. The machine's own apt configuration is left as it is. The versions are those of the
# host's Qt tools (whose moc, rcc and uic the Windows build uses, so they must match) and of the
# host's libjpeg-turbo. Nothing is installed: missing host packages stop the script.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/scripts/common.sh"
toolchain=$repo/cmake/mingw-w64.cmake
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/czasomir

say() { echo "windows-kit: $*" >&2; }

# --- Host packages ---------------------------------------------------------------------------
needed=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev cmake ninja-build dpkg-dev apt
        qt6-base-dev qt6-base-dev-tools libjpeg62-turbo-dev perl qt6-translations-l10n)
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${needed[@]}" 2>/dev/null || true)
missing=()
for p in "${needed[@]}"; do
  grep -qx "$p install ok installed" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "missing Debian packages: ${missing[*]}"
  say "install them with scripts/install-deps.sh, then run this again"
  exit 1
fi

source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
qt_version=$(source_version qt6-base-dev-tools)
jpeg_version=$(source_version libjpeg62-turbo-dev)
# An epoch ("1:") is not part of the file names.
qt_file_version=${qt_version#*:}
jpeg_file_version=${jpeg_version#*:}

# --- How the kit is built --------------------------------------------------------------------
# libjpeg-turbo: the console decodes its logo with it, linked statically.
jpeg_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON
  -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
)

# qtbase, as small as the console allows: Core, Gui, Widgets and Test; the windows platform (and
# offscreen, which the tests use); PNG in Gui; of the image format plugins only JPEG, which the
# console does not use (it decodes its logo with the libjpeg above) but its tests do, to check that
# decoder against Qt's own; everything else off. The bundled third-party libraries are used, so
# nothing of the host leaks in.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DFEATURE_pkg_config=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF
  -DFEATURE_zstd=OFF
  # Setting FEATURE_opengl alone leaves dynamic OpenGL on.
  -DINPUT_opengl=no -DFEATURE_opengl=OFF
  # Without Direct2D, DirectWrite 3 makes qwindows.dll fail to link in 6.4.
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  # Debian's tarball lacks the Wintab sources that tablet events need on Windows.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_jpeg=ON -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_png=ON
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
)

config_hash=$(
  {
    printf '%s\n' "${jpeg_options[@]}" -- "${qt_options[@]}" --
    grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$toolchain" # comments change nothing
    dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  } | sha256sum | cut -c1-12
)
name=qt6-base_${qt_file_version}-libjpeg-turbo_${jpeg_file_version}-mingw-${config_hash}
kit=$cache_root/$name
stamp=$kit/.complete

# Qt's Polish translation, which the console loads from the folder "translations" beside it: the
# file of Debian's qt6-translations-l10n, the one the Linux console loads. A .qm file is the same
# for every system (that package is "Architecture: all"). Taken as the package installed it:
# checked against dpkg's record of its checksum. (Debian's source of the translations cannot
# stand in for it here: the mirror this machine uses answers 404 for its tarball.)
translations_package=qt6-translations-l10n
translations_id="$translations_package $(dpkg-query -W -f='${Version}' "$translations_package")"
translations_stamp=$kit/translations/.complete
translations_done() { [ "$(cat "$translations_stamp" 2>/dev/null)" = "$translations_id" ]; }
take_translation() {
  local file sums=/var/lib/dpkg/info/$translations_package.md5sums
  file=$(dpkg -L "$translations_package" | grep '/qtbase_pl\.qm$')
  [ -n "$file" ] || { say "$translations_package has no qtbase_pl.qm"; exit 1; }
  (cd / && grep -F " ${file#/}" "$sums" | md5sum -c --quiet) ||
    { say "$file is not as $translations_package installed it: reinstall the package"; exit 1; }
  rm -rf "$kit/translations"
  mkdir -p "$kit/translations"
  cp "$file" "$kit/translations/qtbase_pl.qm"
  # Written last: only a translation with its stamp counts as taken.
  echo "$translations_id" >"$translations_stamp"
  say "Qt's Polish translation from $translations_id in $kit/translations"
}

if [ -f "$stamp" ] && translations_done; then
  echo "$kit"
  exit 0
fi

mkdir -p "$cache_root"
# One build of a kit at a time; whoever waited finds it done.
exec 9>"$kit.lock"
flock 9
if [ -f "$stamp" ]; then
  translations_done || take_translation
  echo "$kit"
  exit 0
fi

work=$kit.work
rm -rf "$work" "$kit"
mkdir -p "$work/logs" "$work/src"
say "building $name in $work (logs in $work/logs), $jobs jobs"

times=()
step() { # step NAME COMMAND...: runs a step with its output in logs/NAME.log, timed
  local step_name=$1 started
  shift
  started=$(date +%s%N)
  say "$step_name ..."
  if ! "$@" >"$work/logs/$step_name.log" 2>&1; then
    say "$step_name failed; the end of $work/logs/$step_name.log:"
    tail -n 40 "$work/logs/$step_name.log" >&2
    exit 1
  fi
  local tenths=$((($(date +%s%N) - started) / 100000000))
  local took=$((tenths / 10)).$((tenths % 10))
  times+=("$(printf '%-16s %7s s' "$step_name" "$took")")
  say "$step_name done in $took s"
}

# --- Sources ---------------------------------------------------------------------------------
# A private deb-src list made from the machine's Debian entries (same mirror, suites, components
# and keyring), used through options that keep apt away from the machine's own lists.
apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
private_sources() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/ && uris ~ /debian/ && enabled !~ /^no$/) {
             print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
             print "Components: " comps
             if (signed != "") print "Signed-By: " signed
             print ""
           }
           types = uris = suites = comps = signed = enabled = ""
         }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { field = tolower($1); sub(/^[^:]*:[ \t]*/, "")
           if (field == "types:") types = $0; else if (field == "uris:") uris = $0
           else if (field == "suites:") suites = $0; else if (field == "components:") comps = $0
           else if (field == "signed-by:") signed = $0; else if (field == "enabled:") enabled = $0 }
         END { flush() }' "$f"
  done >"$apt_dir/sources.list.d/debian-src.sources"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[ \t]*deb([ \t]+.*debian.*)$/deb-src\1/p' "$f"
  done >"$apt_dir/sources.list.d/debian-src.list"
  if [ ! -s "$apt_dir/sources.list.d/debian-src.sources" ] && [ ! -s "$apt_dir/sources.list.d/debian-src.list" ]; then
    echo "no Debian archive found in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2
    return 1
  fi
  cat "$apt_dir/sources.list.d"/*
}
apt_options=(
  -o Dir::Etc::SourceList=/dev/null
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o Acquire::Languages=none
)
fetch_sources() {
  apt-get "${apt_options[@]}" update
  # apt checks every downloaded file against the hashes in the signed Sources index.
  (cd "$work/src" && apt-get "${apt_options[@]}" source --download-only \
    "qt6-base=$qt_version" "libjpeg-turbo=$jpeg_version")
}
unpack_sources() {
  # dpkg-source checks each file against the hashes in the .dsc and applies Debian's patches.
  (cd "$work/src" &&
    dpkg-source -x "qt6-base_${qt_file_version}.dsc" qtbase &&
    dpkg-source -x "libjpeg-turbo_${jpeg_file_version}.dsc" libjpeg-turbo)
}
step apt-sources private_sources
step download fetch_sources
step unpack unpack_sources

# --- Builds ----------------------------------------------------------------------------------
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$kit")
step jpeg-configure cmake -S "$work/src/libjpeg-turbo" -B "$work/build-jpeg" "${common[@]}" "${jpeg_options[@]}"
step jpeg-build cmake --build "$work/build-jpeg" -j "$jobs"
step jpeg-install cmake --install "$work/build-jpeg"

step qt-configure cmake -S "$work/src/qtbase" -B "$work/build-qt" "${common[@]}" "${qt_options[@]}"
step qt-build cmake --build "$work/build-qt" -j "$jobs"
step qt-install cmake --install "$work/build-qt" --strip

# --- Done ------------------------------------------------------------------------------------
{
  echo "qt6-base $qt_version"
  echo "libjpeg-turbo $jpeg_version"
  echo "configuration $config_hash, $jobs jobs"
  printf '%s\n' "${times[@]}"
} >"$kit/build-times.txt"
rm -rf "$work"
# Written last: only a kit with its stamp counts as built.
cp "$kit/build-times.txt" "$stamp"
say "kit complete: $kit ($(du -sh "$kit" | cut -f1))"
take_translation
echo "$kit"
