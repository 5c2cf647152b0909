#!/usr/bin/env bash
# Writes the licence texts that the program ships (licenses/*.txt) from the copyright files of
# Debian 12's packages of the same libraries and from /usr/share/common-licenses; litehtml's from
# the LICENSE of the source release vendored in third_party/litehtml, which every build compiles.
# Run it again
# when a library or its version changes, and check the diff. Each file begins with two lines,
# the component and its licence, which the About page lists.
set -euo pipefail
cd "$(dirname "$0")"
doc=/usr/share/doc
common=/usr/share/common-licenses
litehtml=../third_party/litehtml/litehtml-0.10.tar.xz
rule=$(printf '=%.0s' {1..78})

# component NAME LICENCE INTRO: the header of one file (on standard output).
component() { printf '%s\n%s\n\n%s\n' "$1" "$2" "$3"; }
# part TITLE FILE: one whole text, under a title.
part() { printf '\n%s\n%s\n%s\n\n' "$rule" "$1" "$rule"; cat "$2"; }

{
  component "Qt" "GNU Lesser General Public License version 3" \
"Quillpost uses Qt 6 (Qt Core, Qt GUI, Qt Widgets, Qt Network, Qt WebSockets and Qt SVG; on
Linux also Qt D-Bus), Copyright (C) The Qt Company Ltd. and other contributors, under the GNU
Lesser General Public License version 3, whose text follows with the GNU General Public License
version 3 that it adds to. Qt is linked dynamically: on Windows its libraries are the Qt6*.dll
files and the plugin folders beside quillpost.exe, and another build of the same Qt version and
configuration can take their place. Qt's source code is published by the Qt Project at
https://download.qt.io/archive/qt/ (this build: Qt 6.4.2, qtbase, qtsvg and qtwebsockets).

Qt carries code of others with notices of their own (among them zlib, PCRE2, HarfBuzz, libpng,
libjpeg, md4c, double-conversion, TinyCBOR and the SHA-3 and RFC 6234 code): the copyright and
licence notices of Qt's sources, as Debian records them, follow the licence texts."
  part "GNU LESSER GENERAL PUBLIC LICENSE, version 3" "$common/LGPL-3"
  part "GNU GENERAL PUBLIC LICENSE, version 3" "$common/GPL-3"
  part "Apache License 2.0 (named by some notices below)" "$common/Apache-2.0"
  part "Notices of qtbase" "$doc/libqt6core6/copyright"
  part "Notices of qtsvg" "$doc/libqt6svg6/copyright"
  part "Notices of qtwebsockets" "$doc/libqt6websockets6/copyright"
} >Qt.txt

{
  component "ICU" "Unicode License (MIT style)" \
"Quillpost uses ICU, International Components for Unicode, version 72, Copyright (C) 1991-2022
Unicode, Inc., for dates and text."
  part "Notices of ICU" "$doc/libicu72/copyright"
} >ICU.txt

{
  component "gumbo" "Apache License 2.0" \
"Quillpost uses gumbo 0.10.1, the HTML5 parser, Copyright 2010-2013 Google Inc., for HTML
bodies."
  part "Notices of gumbo" "$doc/libgumbo1/copyright"
  part "Apache License 2.0" "$common/Apache-2.0"
} >gumbo.txt

{
  component "litehtml" "BSD 3-Clause License" \
"Quillpost lays out and draws HTML bodies with litehtml 0.10, Copyright (c) 2013, Yuri Kobets
(tordex)."
  part "Licence of litehtml" <(tar -xOJf "$litehtml" litehtml-0.10/LICENSE)
} >litehtml.txt

{
  component "nlohmann/json" "MIT License" \
"Quillpost uses JSON for Modern C++ 3.11, Copyright (c) 2013-2022 Niels Lohmann."
  part "Notices of nlohmann/json" "$doc/nlohmann-json3-dev/copyright"
} >nlohmann-json.txt

{
  component "Material Icons" "Apache License 2.0" \
"Quillpost draws its icons with the Material Icons font (MaterialIcons-Regular.ttf, shipped in
the fonts folder on Windows), Copyright Google Inc. The outlined push pin, which that font does
not hold, is drawn in the program after the outline of the Material Icons push pin."
  part "Notices of Material Icons" "$doc/fonts-material-design-icons-iconfont/copyright"
  part "Apache License 2.0" "$common/Apache-2.0"
} >Material-Icons.txt

{
  component "MinGW-w64 runtime" "GNU GPL version 3 with the GCC Runtime Library Exception; MIT and BSD style (winpthreads)" \
"The Windows build made with MinGW-w64 ships the compiler's runtime libraries beside the
program: libstdc++-6.dll and libgcc_s_seh-1.dll of GCC 12, under the GNU General Public License
version 3 with the GCC Runtime Library Exception version 3.1, and libwinpthread-1.dll of
MinGW-w64 10 (winpthreads). Their notices, as Debian records them, follow."
  part "Notices of GCC (its runtime libraries, with the GCC Runtime Library Exception)" \
    "$doc/gcc-mingw-w64-base/copyright"
  part "GNU GENERAL PUBLIC LICENSE, version 3" "$common/GPL-3"
  part "Notices of MinGW-w64 (winpthreads)" "$doc/mingw-w64-common/copyright"
} >MinGW-w64-runtime.txt

{
  component "libsecret" "GNU Lesser General Public License version 2.1" \
"On Linux, Quillpost keeps the session in the Secret Service through libsecret 0.20."
  part "Notices of libsecret" "$doc/libsecret-1-0/copyright"
  part "GNU LESSER GENERAL PUBLIC LICENSE, version 2.1" "$common/LGPL-2.1"
} >libsecret.txt

{
  component "Roboto" "Apache License 2.0" \
"On Linux, Quillpost shows its texts in the Roboto typeface where the system has it, Copyright
Google Inc."
  part "Notices of Roboto" "$doc/fonts-roboto-unhinted/copyright"
  part "Apache License 2.0" "$common/Apache-2.0"
} >Roboto.txt
echo "licenses: $(ls ./*.txt | wc -l) files written"
