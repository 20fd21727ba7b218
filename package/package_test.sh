#!/usr/bin/env bash
# Builds the Debian package from a configured, built tree and checks it as a user would meet it:
# lintian finds no error, the desktop entry validates, the files and dependencies are there, and
# the installed program starts without a display.
#
#   package_test.sh CPACK BUILD_DIR VERSION CHANGELOG
set -uo pipefail

if (($# != 4)); then
  echo "usage: $0 CPACK BUILD_DIR VERSION CHANGELOG" >&2
  exit 2
fi
cpack=$1 build=$2 version=$3 changelog=$4

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for tool in lintian desktop-file-validate dpkg-deb dpkg-shlibdeps systemd-analyze; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package goes to a temporary folder; the build folder only gets CPack's usual rebuild check.
echo "== cpack"
if ! (cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$work"/out/salesstats_*.deb)
if ((${#debs[@]} != 1)) || [ ! -f "${debs[0]}" ]; then
  cat "$work/cpack.log"
  echo "FAIL: expected one salesstats_*.deb in $work/out, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
echo "built $(basename "$deb")"

echo "== lintian"
lintian --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
# Exit 1 is lintian's own run-time error; 2 only means tags at the --fail-on level, which the
# E: lines below decide.
((lintian_status == 1)) && fail "lintian could not check the package"
if grep -q '^E:' "$work/lintian.log"; then
  fail "lintian reports errors"
fi

echo "== package contents"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/salesstats /usr/libexec/salesstats/salesstats-window /usr/libexec/salesstats/salesstats-web \
            /usr/share/applications/salesstats.desktop \
            /usr/share/icons/hicolor/scalable/apps/salesstats.svg \
            /etc/salesstats/salesstats.ini \
            /lib/systemd/system/salesstats-batch@.service \
            /lib/systemd/system/salesstats-batch@.timer \
            /lib/systemd/system/salesstats-web.service \
            /usr/share/doc/salesstats/README.md; do
  # Units may live under /lib or /usr/lib depending on where systemd.pc puts them.
  pattern=$path
  [[ $path == /lib/systemd/* ]] && pattern="(/usr)?$path"
  grep -Eqx -- "$pattern" "$work/contents" || fail "the package does not hold $path"
done
if dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && $1 !~ /^-rw[x-]r-[x-]r-[x-]$/ {bad=1; print} END {exit !bad}'; then
  fail "files above are not 0644/0755"
fi
if dpkg-deb -c "$deb" | awk '$2 != "root/root" {bad=1; print} END {exit !bad}'; then
  fail "entries above are not owned by root"
fi

echo "== control"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Split into package names, ignoring version constraints and alternatives' bars.
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/^[[:space:]]+//; s/[[:space:]]+$//')
grep -qx tdsodbc <<<"$names" || fail "Depends does not name tdsodbc"
grep -Eqx 'fonts-arphic-(uming|ukai)|fonts-noto-cjk|fonts-wqy-(zenhei|microhei)' <<<"$names" \
  || fail "Depends names no CJK font"
# shlibdeps must have run: the program links Qt, so a Qt library package must be named.
grep -Eq '^libqt6(core|widgets)6' <<<"$names" || fail "Depends has no Qt library (was dpkg-shlibdeps run?)"
[ "$(dpkg-deb -f "$deb" Package)" = salesstats ] || fail "package name is not salesstats"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture is not dpkg's"
dpkg-deb --info "$deb" conffiles >"$work/conffiles" 2>&1 || true
grep -qx /etc/salesstats/salesstats.ini "$work/conffiles" || fail "/etc/salesstats/salesstats.ini is not a conffile"
# The packaged changelog's newest entry must be this version, or the package misstates its history.
changelog_version=$(sed -nE '1s/^salesstats \(([^)]+)\).*/\1/p' "$changelog")
[ "$changelog_version" = "$version" ] \
  || fail "package/changelog's newest entry is ${changelog_version:-unreadable}, the project is $version"

echo "== unpacked files"
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
desktop-file-validate "$root/usr/share/applications/salesstats.desktop" \
  && echo "desktop-file-validate: no problems" \
  || fail "desktop-file-validate reports problems"
# The shared example must not carry a password; the per-user copy is where it belongs.
if grep -Eiq '^[[:space:]]*SqlPassword[[:space:]]*=' "$root/etc/salesstats/salesstats.ini"; then
  fail "/etc/salesstats/salesstats.ini sets SqlPassword"
fi
grep -Eq '^[[:space:]]*Engine[[:space:]]*=[[:space:]]*SqlServer[[:space:]]*$' "$root/etc/salesstats/salesstats.ini" \
  || fail "/etc/salesstats/salesstats.ini does not set Engine=SqlServer"
if command -v xmllint >/dev/null; then
  xmllint --noout "$root/usr/share/icons/hicolor/scalable/apps/salesstats.svg" || fail "the icon is not well-formed XML"
else
  python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
    "$root/usr/share/icons/hicolor/scalable/apps/salesstats.svg" || fail "the icon is not an SVG document"
fi
unit_dir=$root/lib/systemd/system
[ -d "$unit_dir" ] || unit_dir=$root/usr/lib/systemd/system
grep -qx 'ExecStart=/usr/bin/salesstats --run-all --mail-if-set' "$unit_dir/salesstats-batch@.service" \
  || fail "the service does not run /usr/bin/salesstats --run-all --mail-if-set"
grep -qx 'User=%i' "$unit_dir/salesstats-batch@.service" || fail "the service does not run as its instance's user"
grep -qx 'Persistent=true' "$unit_dir/salesstats-batch@.timer" || fail "the timer is not persistent"
# Checks the unit syntax and that ExecStart names an executable, against the unpacked program.
mkdir -p "$work/units"
sed "s|^ExecStart=/usr/bin/salesstats|ExecStart=$root/usr/bin/salesstats|; " \
  "$unit_dir/salesstats-batch@.service" >"$work/units/salesstats-batch@check.service"
cp "$unit_dir/salesstats-batch@.timer" "$work/units/salesstats-batch@check.timer"
grep -qx 'ExecStart=/usr/bin/salesstats --serve' "$unit_dir/salesstats-web.service" \
  || fail "the web service does not run /usr/bin/salesstats --serve"
sed "s|^ExecStart=/usr/bin/salesstats|ExecStart=$root/usr/bin/salesstats|; " \
  "$unit_dir/salesstats-web.service" >"$work/units/salesstats-web-check.service"
if ! SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no \
       "$work/units/salesstats-batch@check.service" "$work/units/salesstats-batch@check.timer" \
       "$work/units/salesstats-web-check.service" >"$work/verify.log" 2>&1; then
  cat "$work/verify.log"
  fail "systemd-analyze verify rejects the units"
else
  echo "systemd-analyze verify: no problems"
fi
# "Mon *-*-* 06:00:00" must parse, and to a Monday.
next=$(systemd-analyze calendar "$(sed -n 's/^OnCalendar=//p' "$unit_dir/salesstats-batch@.timer")" 2>&1 | sed -n 's/^ *Next elapse: //p')
[[ $next == Mon* ]] || fail "the timer's next elapse is not a Monday: ${next:-unparsable}"
echo "timer next elapse: $next"

echo "== service exposure"
# systemd's own rating of the batch service's sandbox, 0 (locked down) to 10 (exposed), for the
# unit as the package installs it: below 4 it only reaches what the batch needs.
systemd-analyze security --offline=true --root="$root" salesstats-batch@check.service >"$work/security.log" 2>&1
security_status=$?
exposure=$(sed -nE 's/^.*Overall exposure level for [^:]+: ([0-9]+(\.[0-9]+)?) .*$/\1/p' "$work/security.log")
if ((security_status != 0)) || [[ -z $exposure ]]; then
  cat "$work/security.log"
  fail "systemd-analyze security could not rate the service (exit $security_status)"
else
  echo "exposure: $exposure"
  if ! awk -v e="$exposure" 'BEGIN {exit !(e < 4)}'; then
    awk '$NF ~ /^[0-9]+\.[0-9]+$/ && $NF > 0' "$work/security.log"
    fail "the service's exposure is $exposure, not below 4; the settings above are what is left open"
  fi
fi

# The browser face listens to the network, so its sandbox is rated too; it keeps one capability
# (binding port 443) and the network, so a little more is open than for the batch.
cp "$unit_dir/salesstats-web.service" "$unit_dir/salesstats-web-check.service"
systemd-analyze security --offline=true --root="$root" salesstats-web-check.service >"$work/security-web.log" 2>&1
web_exposure=$(sed -nE 's/^.*Overall exposure level for [^:]+: ([0-9]+(\.[0-9]+)?) .*$/\1/p' "$work/security-web.log")
rm -f "$unit_dir/salesstats-web-check.service"
if [[ -z $web_exposure ]]; then
  cat "$work/security-web.log"
  fail "systemd-analyze security could not rate the web service"
else
  echo "web service exposure: $web_exposure"
  if ! awk -v e="$web_exposure" 'BEGIN {exit !(e < 4)}'; then
    awk '$NF ~ /^[0-9]+\.[0-9]+$/ && $NF > 0' "$work/security-web.log"
    fail "the web service's exposure is $web_exposure, not below 4"
  fi
fi

echo "== installed program"
out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$root/usr/bin/salesstats" --version 2>&1)
status=$?
echo "salesstats --version -> exit $status: $out"
((status == 0)) || fail "salesstats --version exited $status"
first_line=${out%%$'\n'*}
[[ $first_line =~ ^salesstats\ ${version//./\\.}($|[^0-9.]) ]] \
  || fail "salesstats --version does not print \"salesstats $version\""
# The manual page is made from --help: every option the program takes is in it.
man=$(find "$root/usr/share/man/man1" -name 'salesstats.1.gz' | head -1)
[[ -n $man ]] || fail "the package holds no manual page"
if [[ -n $man ]]; then
  page=$(zcat "$man" | sed 's/\\-/-/g; s/\\f[A-Z]//g; s/\\,//g; s/\\\///g')
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$root/usr/bin/salesstats" --help)
  for option in $(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "the manual page does not mention $option"
  done
  grep -qF -- '--summary --output' <<<"$page" || fail "the manual page's synopsis lacks --summary"
fi
# CPACK_STRIP_FILES: the packaged program carries no symbol table or debug sections.
if command -v readelf >/dev/null && readelf -S "$root/usr/bin/salesstats" | grep -Eq '\.symtab|\.debug_'; then
  fail "/usr/bin/salesstats is not stripped"
fi

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
