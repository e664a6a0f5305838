#!/usr/bin/env python3
"""Writes common.txt of the demo instrument DTM-7D: an English and a Japanese section,
CP932 bytes with CR LF line ends, as the wizard expects it. Everything here is made up."""
import pathlib

ENGLISH = """\
language\tenglish
data\tSMF
product\tDTM-7D
version\t2.00
transmit\tMIDI
host select\texist
year\t2024
time(end)\t3
download mode\tmanual
support information(1)\tQUORIX demo support desk (support@example.org)
support information(2)\tthe QUORIX demo service centre (service@example.org)
check message\tF0 7D 10 01 00 F7
fig1\tThis wizard is a demonstration: the DTM-7D,
\tits pictures and its upgrade data are made up.
\tNo real instrument is changed by it.
\tDo not switch the instrument off while data is sent,
\tand keep the MIDI cable connected until the end.
fig2\tUse a MIDI cable from the MIDI OUT of the interface
\tto the MIDI IN of the DTM-7D.
fig3\tThe switch is on the rear panel, next to MIDI IN.
fig6\tNothing shown? Check the cable and the driver.
fig7\tHold both buttons until the message appears.
fig9\tDo not switch the DTM-7D off while data is sent.
connect bmp\tconnect1.bmp
\tconnect2.bmp
\tconnect3.bmp
host select bmp\thostsel.bmp
connection check bmp\tcheck1.bmp
\tcheck2.bmp
download (1)bmp\tdlmode1.bmp
\tdlmode2.bmp
\tdlmode3.bmp
download (2)bmp\tdllcd1.bmp
\tdllcd2.bmp
check sum bmp\tdone.bmp
data file\tupgrade.mid
download comment(1)\tHold [EXIT] and [ENTER] while you switch the power on,
download comment(2)\tthen release them when the display lights up.
"""

JAPANESE = """\
language\tjapanese
data\tSMF
product\tDTM-7D
version\t2.00
transmit\tMIDI
host select\tあり
year\t2024
time(end)\t3
download mode\tmanual
support information(1)\tQUORIX デモ サポート窓口 (support@example.org)
support information(2)\tQUORIX デモ サービスセンター (service@example.org)
check message\tF0 7D 10 01 00 F7
fig1\tこのウィザードはデモです。DTM-7D、その絵と
\tバージョンアップデータはすべて架空のものです。
\t実在の楽器は何も変わりません。
\tデータ送信中は楽器の電源を切らないでください。
\t終わるまでMIDIケーブルを外さないでください。
fig2\tインターフェースのMIDI OUTとDTM-7DのMIDI INを
\tMIDIケーブルでつないでください。
fig3\tスイッチは背面パネルのMIDI INの隣にあります。
fig6\t表示されない場合はケーブルとドライバーを確認してください。
fig7\tメッセージが出るまで両方のボタンを押し続けてください。
fig9\tデータ送信中はDTM-7Dの電源を切らないでください。
connect bmp\tconnect1.bmp
\tconnect2.bmp
\tconnect3.bmp
host select bmp\thostsel.bmp
connection check bmp\tcheck1.bmp
\tcheck2.bmp
download (1)bmp\tdlmode1.bmp
\tdlmode2.bmp
\tdlmode3.bmp
download (2)bmp\tdllcd1.bmp
\tdllcd2.bmp
check sum bmp\tdone.bmp
data file\tupgrade.mid
download comment(1)\t[EXIT]と[ENTER]を押しながら電源を入れ、
download comment(2)\t表示が出たらボタンを離してください。
"""

text = ENGLISH + "\n" + JAPANESE
out = pathlib.Path(__file__).with_name("common.txt")
out.write_bytes(text.replace("\n", "\r\n").encode("cp932"))
print(f"wrote {out}")
