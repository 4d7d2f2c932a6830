#!/usr/bin/env bash
# Builds both Debian packages from the current build and checks what they
# hold: files, control fields, conffiles, the systemd unit (with
# systemd-analyze where present), the desktop entry, and that the packaged
# service starts on the packaged settings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
service_pid=""
cleanup() {
  [[ -n "$service_pid" ]] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" >/dev/null 2>&1 || fail "$what"; }

KERROW_PACKAGE_NO_BUILD=1 "$top/scripts/package" --service https://accounts.kerrow.invalid \
  --recordings https://media.kerrow.invalid/recordings/ --site https://kerrow.invalid/ "$work/out" >/dev/null
# Without the addresses the app would be packaged pointing at loopback.
KERROW_PACKAGE_NO_BUILD=1 "$top/scripts/package" "$work/refused" >/dev/null 2>&1 && fail "packaged without addresses"
KERROW_PACKAGE_NO_BUILD=1 "$top/scripts/package" --service https://a.invalid --recordings https://a.invalid/r \
  --site https://a.invalid "$work/refused" >/dev/null 2>&1 && fail "packaged with a recordings address without /"
service_deb=$(ls "$work"/out/kerrow-service_*.deb)
app_deb=$(ls "$work"/out/kerrow_*.deb)

# ---- kerrow-service ----
[[ $(dpkg-deb -f "$service_deb" Package) == kerrow-service ]] || fail "service package name"
depends=$(dpkg-deb -f "$service_deb" Depends)
for lib in libsodium23 libsqlite3-0 libpq5 libssl3 libcurl4 systemd; do
  [[ "$depends" == *"$lib"* ]] || fail "kerrow-service does not depend on $lib: $depends"
done
contents=$(dpkg-deb -c "$service_deb" | awk '{print $6}')
for file in ./usr/bin/kerrow-service ./usr/lib/systemd/system/kerrow-service.service \
    ./etc/kerrow/kerrow-service.json ./usr/share/doc/kerrow-service/README.md; do
  grep -qx -- "$file" <<<"$contents" || fail "kerrow-service lacks $file"
done
mkdir -p "$work/control" "$work/root"
dpkg-deb -e "$service_deb" "$work/control"
dpkg-deb -x "$service_deb" "$work/root"
grep -qx /etc/kerrow/kerrow-service.json "$work/control/conffiles" || fail "the settings are no conffile"
for script in postinst prerm postrm; do
  check "$script is not valid sh" sh -n "$work/control/$script"
done

unit="$work/root/usr/lib/systemd/system/kerrow-service.service"
setting() { sed -n "s/^$1=//p" "$unit"; }
[[ $(setting DynamicUser) == yes ]] || fail "the unit has no dynamic user"
state=$(setting StateDirectory)
[[ -n "$state" ]] || fail "the unit has no state directory"
exec_start=$(setting ExecStart)
[[ "$exec_start" == "/usr/bin/kerrow-service "* ]] || fail "ExecStart runs no packaged binary: $exec_start"
[[ "$exec_start" == *"--config /etc/kerrow/kerrow-service.json"* ]] || fail "ExecStart ignores the packaged settings"
[[ "$exec_start" == *"--data-dir /var/lib/$state"* ]] || fail "the data folder is not the state directory"
for option in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
    PrivateDevices=yes CapabilityBoundingSet= RestrictAddressFamilies= SystemCallFilter=; do
  grep -q "^$option" "$unit" || fail "the unit lacks $option"
done
if command -v systemd-analyze >/dev/null; then
  # verify wants the binary where ExecStart says: point it at the extracted one.
  mkdir -p "$work/unit"
  sed "s|/usr/bin/kerrow-service|$work/root/usr/bin/kerrow-service|" "$unit" >"$work/unit/kerrow-service.service"
  out=$(systemd-analyze verify "$work/unit/kerrow-service.service" 2>&1) || fail "systemd-analyze verify: $out"
  [[ -z "$out" ]] || fail "systemd-analyze verify warns: $out"
  exposure=$(systemd-analyze security --offline=yes "$work/unit/kerrow-service.service" 2>/dev/null |
             sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
  echo "systemd exposure level: ${exposure:-unknown}"
  awk -v e="${exposure:-10}" 'BEGIN { exit !(e <= 2.0) }' || fail "exposure level ${exposure:-unknown} over 2.0"
fi

# The packaged binary starts on the packaged settings and answers.
binary="$work/root/usr/bin/kerrow-service"
ldd "$binary" | grep -q "not found" && fail "kerrow-service misses libraries"
"$binary" --config "$work/root/etc/kerrow/kerrow-service.json" --data-dir "$work/data" \
  --port 0 --port-file "$work/port" --metrics-port 0 --argon2-ops 1 --argon2-mem-kib 8 --threads 1 \
  2>"$work/service.err" >/dev/null &
service_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
if [[ -s "$work/port" ]]; then
  health=$(curl -s --max-time 5 "http://127.0.0.1:$(head -n 1 "$work/port")/healthz" || true)
  [[ "$health" == '{"status":"ok"}' ]] || fail "the packaged service answers /healthz with: $health"
  kill -TERM "$service_pid"
  wait "$service_pid" || fail "the packaged service did not end cleanly on SIGTERM"
else
  fail "the packaged service does not start on its settings: $(cat "$work/service.err")"
fi
service_pid=""

# ---- kerrow ----
[[ $(dpkg-deb -f "$app_deb" Package) == kerrow ]] || fail "app package name"
[[ $(dpkg-deb -f "$app_deb" Depends) == *libqt6widgets6* ]] || fail "kerrow does not depend on Qt Widgets"
mkdir -p "$work/app"
dpkg-deb -x "$app_deb" "$work/app"
desktop="$work/app/usr/share/applications/kerrow.desktop"
icon="$work/app/usr/share/icons/hicolor/scalable/apps/kerrow.svg"
[[ -x "$work/app/usr/bin/kerrow" ]] || fail "kerrow lacks /usr/bin/kerrow"
[[ -f "$desktop" ]] || fail "kerrow lacks its desktop entry"
[[ -f "$icon" ]] && grep -q "<svg" "$icon" || fail "kerrow lacks its SVG icon"
[[ -f "$work/app/usr/share/doc/kerrow/README.md" ]] || fail "kerrow lacks its README"
packaged="$work/app/usr/share/kerrow/settings.json"
grep -q '"accountServiceBaseAddress": "https://accounts.kerrow.invalid"' "$packaged" || fail "packaged service address"
grep -q '"recordingsBaseAddress": "https://media.kerrow.invalid/recordings/"' "$packaged" || fail "packaged recordings"
grep -q '"companionSiteAddress": "https://kerrow.invalid/"' "$packaged" || fail "packaged site address"
grep -q '127.0.0.1' "$packaged" && fail "the packaged defaults name loopback"
# The packaged app takes them: a wrong one there stops it, naming the file.
echo '{"accountServiceBaseAddress": 5}' >"$packaged"
said=$(QT_QPA_PLATFORM=offscreen timeout 60 "$work/app/usr/bin/kerrow" --quit-after 1 2>&1) &&
  fail "the packaged app ignored its packaged settings"
grep -q "share/kerrow/settings.json" <<<"$said" || fail "the packaged settings are not named: $said"
ldd "$work/app/usr/bin/kerrow" | grep -q "not found" && fail "kerrow misses libraries"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x "$work/app/usr/bin/$exec_name" ]] || fail "the desktop entry starts '$exec_name', not the packaged binary"
[[ $(sed -n 's/^Icon=//p' "$desktop") == "$(basename "$icon" .svg)" ]] || fail "the desktop entry names another icon"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
fi

[[ $failures -eq 0 ]] || { echo "$failures failures" >&2; exit 1; }
echo "packages: $(basename "$service_deb") $(basename "$app_deb") fine"
