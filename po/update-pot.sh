#!/bin/sh
# Writes the catalogue's template from the sources: every text passed to
# tr() or trn() or marked N_(). Usage: po/update-pot.sh [OUT] (po/lorvexad.pot).
# After a change of texts: run it, then `msgmerge --update po/en.po po/lorvexad.pot`
# and translate what msgmerge left empty or fuzzy.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/po/lorvexad.pot}
cd "$root"
find app i18n plot report design accurate analysis board tolerance fullwave export diagram \
     platform textui \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort |
  xgettext --files-from=- --output="$out" --language=C++ --from-code=UTF-8 \
    --keyword --keyword=tr --keyword=N_ --keyword=trn:1,3 --add-comments=TRANSLATORS: \
    --sort-output --add-location=file --no-wrap --package-name=lorvexad \
    --msgid-bugs-address=lorvexad@localhost
