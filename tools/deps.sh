# Sourced by tools/run and tools/test: installs the Debian packages the build needs when they are
# missing (as root), or says which apt-get line to run.
larimos_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev libcups2-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev python3-dbf xvfb xdotool clang-format-14 fonts-dejavu-core
  fonts-liberation2 poppler-utils)
# LibreOffice reads the RTF back in its own test (skipped without it).
larimos_optional=(ccache clang-14 libclang-rt-14-dev libreoffice-writer-nogui)

larimos_install_deps() {
  local missing=() p
  for p in "${larimos_packages[@]}" "${larimos_optional[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local required=() optional=()
  for p in "${missing[@]}"; do
    case " ${larimos_optional[*]} " in *" $p "*) optional+=("$p") ;; *) required+=("$p") ;; esac
  done
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || [ ${#required[@]} -eq 0 ] || return 1
    if [ ${#required[@]} -gt 0 ]; then
      apt-get install -y -qq --no-install-recommends "${required[@]}" >/dev/null || return 1
    fi
    # What only speeds the build up or adds a check of its own must not stop it.
    if [ ${#optional[@]} -gt 0 ]; then
      apt-get install -y -qq --no-install-recommends "${optional[@]}" >/dev/null ||
        echo "Not installed (optional): ${optional[*]}" >&2
    fi
  elif [ ${#required[@]} -gt 0 ]; then
    echo "Missing packages. Run as root:  apt-get install ${missing[*]}" >&2
    return 1
  fi
}

larimos_configure() { # build-dir [cmake args...]
  local dir=$1; shift
  cmake -S "$LARIMOS_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
