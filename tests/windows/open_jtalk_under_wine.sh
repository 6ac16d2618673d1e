#!/usr/bin/env bash
# The cross-built open_jtalk.exe under Wine, run as the Windows program will run it: from its
# own folder, under a path that holds Japanese characters (as a user's profile may), with
# relative paths for the dictionary, the voice, the text and the output (it reads its
# arguments in the ANSI code page). A Japanese sentence must come out as seconds of audible
# speech.
#   open_jtalk_under_wine.sh WINE64 OPEN_JTALK_EXE DICTIONARY_FOLDER VOICE WORK_FOLDER
set -euo pipefail
wine=$1 exe=$2 dictionary=$3 voice=$4 work=$5

folder="$work/ポコポン テスト/音声"
rm -rf "$work/ポコポン テスト"
mkdir -p "$folder/dic"
cp "$exe" "$folder/"
cp "$dictionary"/* "$folder/dic/"
cp "$voice" "$folder/voice.htsvoice"
printf 'たろうさん、4時です。' >"$folder/text.txt"

cd "$folder"
"$wine" open_jtalk.exe -x dic -m voice.htsvoice -ow out.wav text.txt

# 48 kHz 16-bit mono from this voice: at least a second of sound, and not silence.
size=$(stat -c %s out.wav)
((size > 96000)) || { echo "out.wav holds only $size bytes"; exit 1; }
seconds=$(soxi -D out.wav)
level=$(sox out.wav -n stats 2>&1 | awk '/RMS lev dB/ {print $4}')
echo "open_jtalk.exe under Wine in $folder: $seconds s, RMS $level dB"
awk -v s="$seconds" -v l="$level" 'BEGIN { exit !(s > 1.0 && l > -40) }'
rm -rf "$work/ポコポン テスト"
