#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages (only those missing) and the npm
# packages of package-lock.json. Idempotent; quiet when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

debs=(build-essential cmake ninja-build nasm pkg-config libsdl2-dev libadplug-dev libpng-dev zlib1g-dev
      libssl-dev libsimdjson-dev libboost-dev libcurl4-openssl-dev libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev
      libbenchmark-dev xvfb xauth chromium python3-onnx libfreetype-dev opentype-sanitizer clang-16
      libclang-rt-16-dev clang-format-16 shellcheck xfonts-base strace nodejs npm)

missing=()
for p in "${debs[@]}"; do
  st=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$st" in *" installed") ;; *) missing+=("$p") ;; esac
done
# node and npm may come from elsewhere than Debian on some machines: accept any working ones.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  keep=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || keep+=("$p"); done
  missing=("${keep[@]+"${keep[@]}"}")
fi

if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/zorbel-apt.log 2>&1 || {
    tail -n 30 /tmp/zorbel-apt.log >&2; echo "deps: apt-get install failed" >&2; exit 1; }
fi

# npm packages: reinstall only when the lock file changed since the last install.
if [ -f package-lock.json ]; then
  stamp=node_modules/.zorbel-lock
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    echo "deps: npm ci"
    npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/tmp/zorbel-npm.log 2>&1 || {
      tail -n 30 /tmp/zorbel-npm.log >&2; echo "deps: npm ci failed" >&2; exit 1; }
    cp package-lock.json "$stamp"
  fi
fi
