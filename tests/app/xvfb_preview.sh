#!/usr/bin/env bash
# The built program under Xvfb on a generated program folder whose constant groups (window 24) hold
# 80 rows and whose form of that window lists them: a title on the first sheet only (filled in one
# colour), the column heads, a block of one row a group, the sheet's number on every sheet (a
# result cell) and the end of the list on the last sheet only (filled in another colour).
# Файл → Просмотр shows page 1 (the white page with dark text and the title's colour, without the
# last sheet's), "Следующая" page 2 (the other way round), Esc closes the preview; with "Файл PDF"
# chosen as the printer, Файл → Печать writes a PDF file of two A4 pages holding the 80 groups in
# order and each sheet's number (those checks are skipped without poppler-utils).
# Usage: xvfb_preview.sh LARIMOS SEEDGEN SEED_DIR GRAB_CHECK; LARIMOS_SHOTS=DIR keeps a screenshot
# of each step.
set -u
larimos=$1 seedgen=$2 seed=$3 grab=$4
. "$(dirname "$0")/xvfb_lib.sh"

# Colours 0x00BBGGRR as the form stores them, and as the screen shows them.
first_fill=8446207 first_rgb=ffe080 # the title, first sheet only
last_fill=10551200 last_rgb=a0ffa0  # the end of the list, last sheet only

# ---- the program folder: the seed with the groups and the form added ----
mkdir -p "$HOME/seed"
cp "$seed"/*.txt "$HOME/seed/"
for i in $(seq -w 1 80); do
    printf 'row\nNODE   = 0000%s\nN_NAME = Группа номер %s Ёж\nN_PP   = 0%s\n\n' "$i" "$i" "$i"
done >>"$HOME/seed/013_nodes.txt"
cat >>"$HOME/seed/015_blanks.txt" <<'END'

row
CODE    = 24
N_OBJ   = 24
SCALE   = 96
WIDTH   = 21000
HEIGHT  = 29700
LEFT    = 1000
TOP     = 1000
RIGHT   = 1000
BOTTOM  = 1000
COUNT   = 1
F_INC   = 1
F_LABEL = Список групп
END
# A row: N_PP, height, kind, print on (0 every sheet, 1 the first, 2 the last); a cell: N_PP, width,
# type (0 text, 1 result, 2 text and result), borders, fill, text, formula.
form_row() {
    printf '\nrow\nCODE    = 24\nN_PP    = %s\nSIZE    = %s\nSYM     = %s\nHFORMAT = %s\n' "$@"
}
form_cell() {
    printf '\nrow\nCODE    = 24\nN_PP    = %s\nSIZE    = %s\nTYPE    = %s\nBORDER  = %s\nBKCLR   = %s\n' \
        "$1" "$2" "$3" "$4" "$5"
    [ -z "$6" ] || printf 'TEXT    = %s\n' "$6"
    [ -z "$7" ] || printf 'FORMULA = %s\n' "$7"
}
{
    form_row 000 900 ' ' 1
    form_cell 000000 12000 0 0 "$first_fill" "Список групп констант" ""
    form_row 001 600 ' ' 0
    form_cell 001000 3000 0 15 0 "Код" ""
    form_cell 001001 9000 0 15 0 "Группа" ""
    form_row 002 500 '*' 0
    form_row 003 600 ' ' 0
    form_cell 003000 3000 1 15 0 "" "T_VALUE(0)"
    form_cell 003001 9000 1 15 0 "" "T_VALUE(1,.T.)"
    form_row 004 500 '@' 0
    # The foot stops at a row of the last sheet only: the sheet's number comes before it.
    form_row 005 600 ' ' 0
    form_cell 005000 12000 2 0 0 "Лист" '" "+ALLTRIM(STR(Pg_Count))'
    form_row 006 600 ' ' 2
    form_cell 006000 12000 0 0 "$last_fill" "Конец списка групп" ""
} >>"$HOME/seed/016_bcells.txt"
folder="$HOME/.local/share/larimos"
"$seedgen" --seed "$HOME/seed" "$folder" || fail "the program folder was not generated"

# ---- the run ----
# The preview shows page $1: its colour present, the other's absent, dark text on the white page.
shows_page() {
    if [ "$1" = 1 ]; then
        "$grab" page "$first_rgb" "$last_rgb"
    else
        "$grab" page "$last_rgb" "$first_rgb"
    fi
}

start_logged_in "$larimos"
sleep 1
xdotool windowfocus --sync "$main"
# The main menu's fifth item: the constant groups.
keys Down Down Down Down Return
sleep 3
shot groups
file_item 3
preview=$(await "Предварительный просмотр")
[ -n "$preview" ] || fail "no preview"
eventually shows_page 1 >/dev/null
shows_page 1 || fail "the preview does not show page 1"
shot page1
# The buttons take the focus in their order: "Печать" first, "Следующая" next.
xdotool windowfocus --sync "$preview"
keys Tab space
eventually shows_page 2 >/dev/null
shows_page 2 || fail "'Следующая' does not show page 2"
shot page2
keys Escape
closed() { [ -z "$(xdotool search --onlyvisible --name '^Предварительный просмотр$' 2>/dev/null)" ]; }
eventually closed || fail "Esc does not close the preview"
sleep 1
# Файл → "Выбор принтера": "Файл PDF", the last printer, becomes the printer (it is the only one on
# a desktop without printers).
file_item 1
setup=$(await "Настройка печати")
[ -n "$setup" ] || fail "no print set-up"
xdotool windowfocus --sync "$setup"
keys End
shot print-setup
keys Return
sleep 1
pdf="$HOME/groups.pdf"
print_to_pdf "$pdf"
written() { [ -s "$pdf" ] && pdfinfo "$pdf" >/dev/null 2>&1; }
if command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null; then
    eventually written || fail "no PDF file"
    [ -z "${LARIMOS_SHOTS:-}" ] || cp "$pdf" "$LARIMOS_SHOTS/"
    pdfinfo "$pdf" | grep -q "^Pages: *2$" || fail "the PDF has not two pages: $(pdfinfo "$pdf" | grep Pages)"
    pdfinfo "$pdf" | grep -q "(A4)" || fail "the PDF is not A4"
    text=$(pdftotext -layout "$pdf" -)
    groups=$(grep -o 'Группа номер [0-9]* Ёж' <<<"$text" | grep -o '[0-9][0-9]' | tr '\n' ' ')
    [ "$groups" = "$(seq -w -s ' ' 1 80) " ] || fail "the groups are not in order: $groups"
    # Page 1: the title and the heads; page 2: the end of the list; each its sheet's number.
    page() { pdftotext -f "$1" -l "$1" -layout "$pdf" -; }
    page 1 | grep -q "Список групп констант" || fail "no title on page 1"
    page 1 | grep -q "Лист 1" || fail "no sheet number on page 1"
    page 2 | grep -q "Конец списка групп" || fail "no end of the list on page 2"
    page 2 | grep -q "Лист 2" || fail "no sheet number on page 2"
    page 2 | grep -q "Список групп констант" && fail "the title is on page 2 too"
else
    sleep 3
    [ -s "$pdf" ] || fail "no PDF file"
fi
# The sanitizer build reports what it found on the program's output.
grep -E "ERROR: AddressSanitizer|runtime error:" "$HOME/run.log" && fail "the sanitizers found a fault"
kill "$pid"
wait "$pid" 2>/dev/null
echo "passed"
