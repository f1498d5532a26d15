#!/usr/bin/env bash
# The built program under Xvfb with a fresh HOME: the first start generates the program folder in
# the user's data folder and logs the administrator in (setting his password), a normal close ends
# with status 0, and a second start asks nothing but the login and ends with 0 as well.
# Usage: xvfb_start.sh LARIMOS CLOSE-WINDOW; LARIMOS_SHOTS=DIR keeps a screenshot of each step.
set -u
larimos=$1
close=$2
if [ -z "${LARIMOS_UNDER_XVFB:-}" ]; then
    for tool in xvfb-run xdotool; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    LARIMOS_UNDER_XVFB=1 HOME=$home xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
    exit $?
fi
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# Under the sanitizer build the toolkit's own allocations kept until exit are no finding of ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAILED: $*"; exit 1; }
shot() { [ -n "${LARIMOS_SHOTS:-}" ] && command -v import >/dev/null && import -window root "$LARIMOS_SHOTS/$1.png"; }
# The window of a title that appears within 20 seconds, else none.
await() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
answer() { # window title, text to type (may be empty)
    local w
    w=$(await "$1")
    [ -n "$w" ] || fail "no window '$1'"
    shot "$step-$1"
    xdotool windowfocus --sync "$w"
    [ -z "$2" ] || xdotool type --delay 20 "$2"
    xdotool key Return
}
visible() { xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done | sort -u; }

run() { # step name
    step=$1
    "$larimos" >"$HOME/$step.log" 2>&1 &
    pid=$!
    answer "Выберите значение" ""
    answer "Ввод Значения" "secret1"
    sleep 1
    main=$(await "Ларимос")
    [ -n "$main" ] || fail "$step: no main window"
    shot "$step-main"
    others=$(visible | grep -v -x -e "Ларимос" -e "larimos" -e "Qt Selection Owner for larimos")
    [ -z "$others" ] || fail "$step: asked more than the login: $others"
    "$close" "$main" || fail "$step: the close was not sent"
    timeout 20 tail --pid="$pid" -f /dev/null
    wait "$pid"
    status=$?
    [ "$status" = 0 ] || { cat "$HOME/$step.log"; fail "$step: exit status $status"; }
}

run first
data="$HOME/.local/share/larimos"
[ -f "$data/BASES.DBF" ] || fail "no program folder in $data"
[ ! -e "$data/LARIMOS.GEN" ] || fail "the generation marker was left"
run second
echo "passed"
