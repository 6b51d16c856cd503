#!/bin/sh
# Prepares the demo workspace in a Wine prefix: the stand-in builder as both
# Visual Basic builders, a "VB.INI" that names them, a sample tree of projects
# and a "Lumbrel.INI" that opens that tree at start-up and ends a build after
# five seconds. Safe to run again: it
# rewrites its own files (the demo's settings return to these) and touches
# nothing else.
#
#   tools/demo/make-demo.sh PREFIX STANDIN_BUILDER.exe
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 PREFIX STANDIN_BUILDER.exe" >&2
    exit 2
fi
drive_c=$1/drive_c
standin=$2
if [ ! -f "$standin" ]; then
    echo "make-demo: no stand-in builder at $standin (build first)" >&2
    exit 1
fi

# Writes stdin to a file with CRLF line ends, in the Windows code page of the
# program (932): the settings file's section names are Japanese.
write_ini() {
    mkdir -p "$(dirname "$1")"
    sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$1.tmp"
    mv "$1.tmp" "$1"
}

# A project file as Visual Basic writes it, with the lines that tell the
# stand-in builder how long to run and how to end; further arguments are
# further lines (references, stand-in keys; printf, as dash's echo would take
# the "\b" of "..\bin" for a backspace). Its form is made beside it, so
# that once built it is up to date.
project() {
    path=$drive_c/Demo/$1
    name=$(basename "$1" .vbp)
    exit_code=$2
    run_ms=$3
    shift 3
    # A Type= or ExeName32= line among the further ones takes the place of the program's.
    type_line=Type=Exe
    exe_line="ExeName32=\"$name.exe\""
    for line in "$@"; do
        case $line in
            Type=*) type_line=$line ;;
            ExeName32=*) exe_line=$line ;;
        esac
    done
    {
        printf '%s\n' "$type_line"
        cat <<INI
Form=$name.frm
Startup="Form1"
Name="$name"
INI
        printf '%s\n' "$exe_line"
        cat <<INI
StandinExitCode=$exit_code
StandinRunMs=$run_ms
INI
        for line in "$@"; do
            case $line in
                Type=* | ExeName32=*) ;;
                *) printf '%s\n' "$line" ;;
            esac
        done
    } | write_ini "$path"
    printf 'VERSION 5.00\r\nBegin VB.Form Form1\r\nEnd\r\n' >"$(dirname "$path")/$name.frm"
}

# What earlier runs built goes, so the first batch meets the web unbuilt again.
rm -rf "$drive_c/Demo/Web/bin"
find "$drive_c/Demo" -name '*.exe' -type f -exec rm -f {} + 2>/dev/null || true

mkdir -p "$drive_c/VB" "$drive_c/windows"
cp "$standin" "$drive_c/VB/VB32.EXE"
cp "$standin" "$drive_c/VB/VB.EXE"

write_ini "$drive_c/windows/VB.INI" <<'INI'
[Visual Basic]
vbpath=C:\VB
vb32location=C:\VB\VB32.EXE
vb16location=C:\VB\VB.EXE
INI

write_ini "$drive_c/windows/Lumbrel.INI" <<'INI'
[起動ﾃﾞｨﾚｸﾄﾘ]
sInitialDir=C:\Demo
iEnableInitialDir=1
[ﾌｧｲﾙﾘｽﾄ]
iSearchOption=0
iShowAbsolutePath=0
[Visual Basic]
sVB16location=
sVB32location=
[ﾋﾞﾙﾄﾞ]
iCaptureErrors=0
iTimeoutSeconds=5
INI

#       project file                          exit  run ms
project Launcher.vbp                          0     500
project Sales/Sales.vbp                       0     800
project Sales/Reports/Reports.vbp             0     800
project "Work Files/Payroll.vbp"              0     4000
project "Work Files/Legacy/Legacy.vbp"        1     500
project Tools/Setup.vbp                       0     500
# A compile error: without /OUT the IDE stops on a box of its own and waits,
# until the time limit of the demo's settings (5 s) ends it; with the error
# text recorded (/OUT), it writes the error there and ends at once.
project "Work Files/Orders/Orders.vbp"        1     0 \
    "StandinErrorBox=1" \
    "StandinError=Orders.frm(42): コンパイル エラー: 変数が定義されていません。"

# A small web of projects that use each other. The two programs come first in
# the list (a folder's own files before its subfolders) and use what the
# projects listed after them produce: the DLL Ledger and the control Gauge,
# which uses Ledger too. In list order the programs fail, as their references
# are not built yet; in dependency order (依存関係の順にﾋﾞﾙﾄﾞする) all four build,
# Ledger first, and a second batch with 最新のﾌﾟﾛｼﾞｪｸﾄはﾋﾞﾙﾄﾞしない builds none.
ledger='Reference=*\G{5A1E3D21-7C11-4B8E-9A41-0D2E6F7A8B90}#1.0#0#bin\Ledger.dll#Ledger Library'
project Web/Desk.vbp                          0     600 \
    "$ledger" \
    'Object=*\AControls\Gauge.vbp' \
    'Path32="bin"'
project Web/Kiosk.vbp                         0     600 \
    "$ledger" \
    'Object={3C9B8E12-54A0-4F6D-B7C2-91E0A4D5F6B3}#1.0#0; Gauge.ocx' \
    'Path32="bin"'
project Web/Controls/Gauge.vbp                0     600 \
    'Type=Control' 'ExeName32="Gauge.ocx"' \
    'Reference=*\G{5A1E3D21-7C11-4B8E-9A41-0D2E6F7A8B90}#1.0#0#..\bin\Ledger.dll#Ledger Library' \
    'Path32="..\bin"'
project Web/Ledger/Ledger.vbp                 0     600 \
    'Type=OleDll' 'ExeName32="Ledger.dll"' \
    'Path32="..\bin"'
