#!/bin/sh
# Makes a small map in a fresh directory from the fixture (names that need
# escaping in the page) and checks the page in headless Chromium.
#
#   run.sh <tarnvel binary> <make_basic binary> <source dir>
#
# Exits 77 (skipped) when Chromium or the test's node modules are missing,
# unless TARNVEL_REQUIRE_BROWSER=1 asks for the browser, then it fails.
set -eu

if [ $# -ne 3 ]; then
  echo "usage: run.sh <tarnvel binary> <make_basic binary> <source dir>" >&2
  exit 2
fi
tarnvel=$1
make_basic=$2
source_dir=$3
here=$source_dir/tests/browser

missing=""
[ -x /usr/bin/chromium ] || missing="$missing /usr/bin/chromium"
command -v node >/dev/null 2>&1 || missing="$missing node"
[ -d "$here/node_modules/playwright-core" ] || missing="$missing tests/browser/node_modules"
if [ -n "$missing" ]; then
  if [ "${TARNVEL_REQUIRE_BROWSER:-}" = 1 ]; then
    echo "browser test: missing:$missing (TARNVEL_REQUIRE_BROWSER=1)" >&2
    exit 1
  fi
  echo "browser test skipped, missing:$missing"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-browser.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$make_basic" "$here/fixture/basic.txt" "$work/basic.dbf"
cp "$here/fixture/basic.txt" "$here/fixture/scopus.csv" "$source_dir/examples/header.txt" "$work/"
(cd "$work" && "$tarnvel" </dev/null)
if [ ! -s "$work/map.htm" ]; then
  echo "browser test: tarnvel left no map.htm" >&2
  exit 1
fi
node "$here/map_test.mjs" "$work"
