#!/usr/bin/env bash
# Installs the Debian packages named in the given list files that are not
# installed yet. As root it runs apt-get; otherwise it prints the exact
# command to run and fails. Packages come with their recommendations, except
# those of the lists that follow --no-recommends (KiCad's recommendations are
# gigabytes of libraries that no test reads).
set -euo pipefail

missing=()
missing_bare=()
bare=0
for list in "$@"; do
  if [[ "$list" == --no-recommends ]]; then bare=1; continue; fi
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      if [[ $bare -eq 1 ]]; then missing_bare+=("$pkg"); else missing+=("$pkg"); fi
    fi
  done < "$list"
done

[[ ${#missing[@]} -eq 0 && ${#missing_bare[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    apt-get install -y -q "${missing[@]}"
  fi
  if [[ ${#missing_bare[@]} -gt 0 ]]; then
    echo "Installing without recommendations: ${missing_bare[*]}"
    apt-get install -y -q --no-install-recommends "${missing_bare[@]}"
  fi
else
  echo "Missing packages. Install them with:" >&2
  [[ ${#missing[@]} -gt 0 ]] && echo "  sudo apt-get install ${missing[*]}" >&2
  [[ ${#missing_bare[@]} -gt 0 ]] && echo "  sudo apt-get install --no-install-recommends ${missing_bare[*]}" >&2
  exit 1
fi
