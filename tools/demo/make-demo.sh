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
# further stand-in lines.
project() {
    path=$drive_c/Demo/$1
    name=$(basename "$1" .vbp)
    exit_code=$2
    run_ms=$3
    shift 3
    {
        cat <<INI
Type=Exe
Form=$name.frm
Startup="Form1"
Name="$name"
ExeName32="$name.exe"
StandinExitCode=$exit_code
StandinRunMs=$run_ms
INI
        for line in "$@"; do echo "$line"; done
    } | write_ini "$path"
}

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
