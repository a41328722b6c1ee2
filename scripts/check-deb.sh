#!/usr/bin/env bash
# Checks what a built package holds and says it needs: the three programs,
# the menu entries, icon, metainfo and manual pages; the default corpus and Qt's
# platform plugins among its dependencies.
set -euo pipefail
deb=$1
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/hittally ./usr/bin/hittally-results-service ./usr/bin/hittally-sources \
            ./usr/share/applications/org.hittally.HitTally.desktop \
            ./usr/share/applications/org.hittally.HitTally.Sources.desktop \
            ./usr/share/applications/org.hittally.HitTally.Results.desktop \
            ./usr/share/icons/hicolor/scalable/apps/org.hittally.HitTally.svg \
            ./usr/share/metainfo/org.hittally.HitTally.metainfo.xml \
            ./usr/share/man/man1/hittally.1.gz ./usr/share/man/man1/hittally-results-service.1.gz \
            ./usr/share/man/man1/hittally-sources.1.gz ./usr/share/hittally/catalogue.json; do
  grep -q " $path\$" <<<"$contents" || { echo "$deb lacks $path" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in manpages-ja debian-reference-ja debian-faq-ja debian-policy-ja qt6-qpa-plugins libgroonga0 libqt6widgets6; do
  grep -q "\\b$package\\b" <<<"$depends" || { echo "$deb does not depend on $package" >&2; exit 1; }
done
# The words' analyser is linked; its large dictionary is recommended only.
grep -q "\\blibmecab2\\b" <<<"$depends" || { echo "$deb does not depend on libmecab2" >&2; exit 1; }
grep -q "unidic-mecab" <<<"$depends" && { echo "$deb depends on unidic-mecab, which it only recommends" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Recommends)" = "unidic-mecab" ] || { echo "$deb does not recommend unidic-mecab" >&2; exit 1; }
echo "$deb: $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version), contents and dependencies as expected"
