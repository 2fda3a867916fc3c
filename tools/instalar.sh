#!/usr/bin/env bash
# Installs the Debian packages that are missing. Usage: tools/instalar.sh [base|pruebas|bench]
# Idempotent and quiet when everything is there.
set -euo pipefail
que=${1:-base}

base=(cmake ninja-build g++ pkg-config python3 xdg-utils
  libraw-dev libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libwebp-dev libjxl-dev
  nlohmann-json3-dev libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libvulkan-dev mesa-vulkan-drivers glslang-tools libsecret-1-dev node-dompurify)
pruebas=(googletest libgtest-dev libgmock-dev xvfb xauth clang libclang-rt-14-dev
  vulkan-validationlayers chromium libimage-exiftool-perl fonts-dejavu-core xdotool webkit2gtk-driver
  dbus dbus-x11 gnome-keyring)
bench=(libraw-bin libvips-tools rawtherapee darktable hyperfine time
  python3-opencv opencv-data python3-numpy imagemagick)

paquetes=("${base[@]}")
case "$que" in
  base) ;;
  pruebas) paquetes+=("${pruebas[@]}") ;;
  bench) paquetes+=("${pruebas[@]}" "${bench[@]}") ;;
  *) echo "uso: $0 [base|pruebas|bench]" >&2; exit 2 ;;
esac
command -v node >/dev/null 2>&1 || { [ "$que" = base ] || paquetes+=(nodejs npm); }

faltan=()
for p in "${paquetes[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltan+=("$p")
  fi
done
[ ${#faltan[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Instalando: ${faltan[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
