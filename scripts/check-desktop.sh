#!/usr/bin/env bash
# Validates the menu entry and the AppStream metainfo as the software
# centres read them. Debian 12's desktop-file-validate (0.26) is older than
# the SingleMainWindow key that newer desktops read, and reports it as
# unknown; that one finding is expected, any other fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."
desktop=res/org.hittally.HitTally.desktop
findings=$(desktop-file-validate "$desktop" 2>&1 |
  grep -v 'file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"' || true)
if [ -n "$findings" ]; then
  echo "$findings" >&2
  exit 1
fi
grep -q '^SingleMainWindow=true$' "$desktop"
desktop-file-validate res/org.hittally.HitTally.Sources.desktop
desktop-file-validate res/org.hittally.HitTally.Results.desktop
# The results entry starts the service the way HitTally does, stopping
# once nothing has been asked of it for 15 minutes.
grep -q '^Exec=hittally-results-service --open --idle-exit 900$' res/org.hittally.HitTally.Results.desktop
appstreamcli validate --no-net res/org.hittally.HitTally.metainfo.xml
echo "menu entry and metainfo: valid"
