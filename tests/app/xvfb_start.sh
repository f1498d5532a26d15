#!/usr/bin/env bash
# The built program under Xvfb with a fresh HOME: the first start generates the program folder in
# the user's data folder and logs the administrator in (setting his password), a normal close ends
# with status 0, and a second start asks nothing but the login and ends with 0 as well; then the
# data folder of XDG_DATA_HOME, and a folder that the profile's key names. Each time the main window
# covers the screen.
# Usage: xvfb_start.sh LARIMOS CLOSE-WINDOW; LARIMOS_SHOTS=DIR keeps a screenshot of each step.
set -u
larimos=$1
close=$2
. "$(dirname "$0")/xvfb_lib.sh"
visible() { xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done | sort -u; }

run() { # step name, the password questions (the first login's new one is typed twice), then VAR=value settings of the environment
    step=$1
    questions=$2
    shift 2
    env "$@" "$larimos" >"$HOME/$step.log" 2>&1 &
    pid=$!
    [ "$questions" = 1 ] || first_start
    login
    for _ in $(seq "$questions"); do
        answer "Ввод Значения" "secret1"
        sleep 1
    done
    main=$(await "Ларимос")
    [ -n "$main" ] || fail "$step: no main window"
    shot "$step-main"
    # Every run starts maximized (no placement saved, or a maximized one), and no window manager
    # runs here: the main window covers the screen itself.
    size=$(xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: //p')
    [ "$size" = 1280x1024 ] || fail "$step: the main window is $size, not the screen's 1280x1024"
    others=$(visible | grep -v -x -e "Ларимос" -e "larimos" -e "Qt Selection Owner for larimos")
    [ -z "$others" ] || fail "$step: asked more than the login: $others"
    "$close" "$main" || fail "$step: the close was not sent"
    timeout 20 tail --pid="$pid" -f /dev/null
    wait "$pid"
    status=$?
    [ "$status" = 0 ] || { cat "$HOME/$step.log"; fail "$step: exit status $status"; }
}

run first 2
data="$HOME/.local/share/larimos"
[ -f "$data/BASES.DBF" ] || fail "no program folder in $data"
[ ! -e "$data/LARIMOS.GEN" ] || fail "the generation marker was left"
run second 1
# The data folder of XDG_DATA_HOME, and the profile's key in the profile of XDG_CONFIG_HOME.
run data 2 XDG_DATA_HOME="$HOME/data"
[ -f "$HOME/data/larimos/BASES.DBF" ] || fail "no program folder in XDG_DATA_HOME"
mkdir -p "$HOME/config/Korvinex for Windows"
printf '[Settings]\nFolder=%s\n' "$HOME/shared/larimos" >"$HOME/config/Korvinex for Windows/Vemba.ini"
run key 2 XDG_CONFIG_HOME="$HOME/config"
[ -f "$HOME/shared/larimos/BASES.DBF" ] || fail "no program folder where the profile's key points"
echo "passed"
