#!/usr/bin/env python3
"""Writes message_catalogue_ja.inc: the Japanese texts of the message and error
catalogues as CP932 byte strings for C++, from the UTF-8 texts below.

Run it from this folder after changing a text:  python3 gen_message_catalogue_ja.py
"""

# The maker's notice line (id 27) is the same in both languages; the C++ file defines it.
NOTICE_LINE = object()

# Message ids 0 to 34; None is an empty text.
MESSAGES = [
    None,  # 0
    "%s V%s Version up",  # 1
    "注意：",  # 2
    "QUORIX %s Version %s バージョンアップ プログラムへようこそ。\nこのプログラムは、お手持ちの%sを %sにバージョンアップします。",  # 3
    " バージョンアップ作業はお客様の責任において行っていただきます。\nよろしいですか？",  # 4
    "接続確認",  # 5
    "パーソナルコンピュータと%sの接続を確認してください。",  # 6
    "Host Select確認",  # 7
    "%s 背面にあるHost Selectを\n%sにして下さい。",  # 8
    "MIDI PC-2 PC-1 Mac",  # 9
    "ドライバーソフトの設定",  # 10
    "最適なドライバーソフトの設定を行ってください。",  # 11
    "現在　選ばれているドライバー",  # 12
    "回線チェック",  # 13
    "回線チェックを行います。\nよろしいですか？",  # 14
    "回線チェック（確認）",  # 15
    "%s LCDに以下のメッセージが\n表示されてますか？",  # 16
    "Download modeへの移行",  # 17
    "以下の方法でDownload modeに入ってください。",  # 18
    "%s LCDに以下のメッセージが表示されていますか？",  # 19
    "バージョンアップ開始",  # 20
    "%s のバージョンアップを行います。\nよろしいですか？",  # 21
    "バージョンアップ中",  # 22
    "バージョンアップ完了",  # 23
    "%s LCDに以下のメッセージが\n表示されてますか？",  # 24
    "バージョンアップ終了",  # 25
    "これで終了です。\n%sの電源を切り、入れ直してください。\n\nお疲れさまでした。",  # 26
    NOTICE_LINE,  # 27
    "バージョンアップ作業に失敗しました。\n\n再度　バージョンアップ作業を行いますか？",  # 28
    "%sの電源を切り、入れ直してください。\n\n(ダウンロードモードへの移行からやり直します。）",  # 29
    "バージョンアップを中止しますか？",  # 30
    "%sをバージョンアップできませんでした。\n\nバージョンアップに関するお問い合わせは\n%s\nにお問い合わせください。",  # 31
    "尚、有償にてバージョンアップサービスを\n行っております。お問い合わせは\n%s\nにお問い合わせください。",  # 32
    "System Exclusive Messageが正しく送られていません。\n接続やドライバーソフトに問題がない場合\nMIDI インターフェースやサウンドカードの\nトラブルに原因がある可能性があります。\n\n再度、接続の確認を行いますか？",  # 33
    None,  # 34
]

# Texts added after the original catalogue, from id 53 on (ids 35 to 52 name the
# configured notes and pictures); new texts go at the end with the next id.
FIRST_LATER_ID = 53
LATER_MESSAGES = [
    # 53 and 54 end with 94.
    "バージョンアップデータが%sに完全には送られていない可能性があります。\n原因：%s\n\n次の質問には%s LCDの表示に従ってお答えください。\nエラーが表示されている場合は、",  # 53
    "バージョンアップデータを送りましたが、%sに全て届いたかどうかは確認できません。\n原因：%s\n\n次の質問には%s LCDの表示に従ってお答えください。\nエラーが表示されている場合は、",  # 54
    "\n\n送信を最後まで確認できるのは、同じ機器のMIDI出力「%s」です。やり直す際はMIDI出力の選択でこちらを選んでください。",  # 55
    "MIDI出力がありません",  # 56
    "MIDI出力を開けませんでした",  # 57
    "MIDI出力はすでに開かれていました",  # 58
    "送信中にMIDI出力が失敗しました",  # 59
    # The MIDI outputs' reasons, one for each kind of MidiReasonKind in its order: the port's
    # name first and the system's words last where a text has them.
    "ALSAシーケンサーを開けません：%s",  # 60
    "ALSAシーケンサーがこのプログラムのクライアントの準備を拒否しました",  # 61
    "MIDIポート %s はもうありません",  # 62
    "%s に接続できません",  # 63
    "%s についてのALSAシーケンサーの通知があふれたため、取り外しを見落とした可能性があります",  # 64
    "ALSAシーケンサーが %s へのイベントを拒否しました：%s",  # 65
    "%s への接続が外されました",  # 66
    "MIDIインターフェース %s が抜かれたか、取り外されました",  # 67
    "JACKサーバーが応答しません",  # 68
    "ポート %s はもうありません",  # 69
    "JACKサーバーがこのプログラムのクライアントの準備を拒否しました",  # 70
    "JACKサーバーがこのプログラムのクライアントの実行を拒否しました",  # 71
    "JACKサーバーが停止しました",  # 72
    "PipeWireが停止しました",  # 73
    "JACKサーバーがこのプログラムのクライアントを閉じました（処理が遅すぎると判断されました）",  # 74
    "PipeWireがこのプログラムのクライアントを閉じました（処理が遅すぎると判断されました）",  # 75
    "ポート %s が削除されました",  # 76
    "JACKが処理サイクルを落としたため、一部のデータが届いていない可能性があります。サーバーを同期モード（-S）かリアルタイム優先度で起動して、もう一度送ってください",  # 77
    "JACKサーバーが止まったため（0.5秒間処理サイクルがありませんでした）、一部のデータが届いていない可能性があります",  # 78
    "PipeWireが止まったため（0.5秒間処理サイクルがありませんでした）、一部のデータが届いていない可能性があります。quantumを大きくするか、ALSAのMIDI出力を選んで、もう一度送ってください",  # 79
    "PipeWireはデータを受け取りましたが、受信側のプログラムにすべて届いたかどうかは確認できません（受信側がサイクルを落としても送信側には知らされません）",  # 80
    "%s を開けません：%s",  # 81
    "%s は閉じる前に送信を終えませんでした",  # 82
    "%s を閉じるときにエラーが起きました：%s",  # 83
    "%s が応答しなくなりました：%s",  # 84
    "%s がデータを受け取れません：%s",  # 85
    "%s がデータを拒否しました：%s",  # 86
    "%s が時間内にデータを送り終えませんでした。インターフェースが抜かれた可能性があります",  # 87
    "%s：MIDIメッセージはステータスバイトで始まる必要があります",  # 88
    "%s：MIDIメッセージが途中で切れています",  # 89
    "%s がMIDIメッセージを拒否しました：%s",  # 90
    "WineのMIDIドライバーはデータを受け取りましたが、インターフェースにすべて届いたかどうかは確認できません（送信中にインターフェースが抜かれても気付きません）",  # 91
    "バージョンアップデータを%sに送信中です。\nここでプログラムを閉じると送信が中止され、%sのバージョンアップが途中のままになることがあります。\n\n送信を中止してプログラムを閉じますか？",  # 92
    # 93 ends with 94.
    "送信を中止しました。送ったSystem Exclusive Messageは%s個（全%s個）、%sバイト（全%sバイト）です。\n%sのバージョンアップは途中のままです。",  # 93
    "Download modeへの移行からやり直して、もう一度送ってください。",  # 94
]

# Error ids 0 to 4.
ERRORS = [
    None,  # 0
    "\"%s\"ファイルがありません。",  # 1
    "\"%s\"ファイルがオープンできません。",  # 2
    "メモリが不足しています。",  # 3
    None,  # 4
]


def c_literal(text):
    """A C++ string literal of the CP932 bytes of text. A hex escape is closed by starting
    a new literal when a hex digit follows it, since C++ would read the digit into it."""
    out = '"'
    after_hex = False
    for byte in text.encode('cp932'):
        ch = chr(byte)
        if after_hex and ch in '0123456789abcdefABCDEF':
            out += '" "'
        after_hex = False
        if byte == 0x0A:
            out += '\\n'
        elif ch in '"\\':
            out += '\\' + ch
        elif 0x20 <= byte < 0x7F:
            out += ch
        else:
            out += '\\x%02X' % byte
            after_hex = True
    return out + '"'


def table(name, texts, first_id=0):
    rows = ['const char* const %s[%d] = {' % (name, len(texts))]
    for number, text in enumerate(texts, first_id):
        if text is NOTICE_LINE:
            rows.append('    // %d: the notice line' % number)
            rows.append('    kNoticeLine,')
            continue
        shown = (text or '').replace('\n', '\\n')
        rows.append(('    // %d: %s' % (number, shown)).rstrip())
        rows.append('    %s,' % c_literal(text or ''))
    rows.append('};')
    return rows


def main():
    rows = ['// Generated by gen_message_catalogue_ja.py from its UTF-8 texts; edit those and',
            '// run it again. The bytes are CP932; the comments show each text in UTF-8.',
            '']
    rows += table('kJapaneseMessages', MESSAGES)
    rows.append('')
    rows += table('kJapaneseErrors', ERRORS)
    rows.append('')
    rows += table('kJapaneseLaterMessages', LATER_MESSAGES, FIRST_LATER_ID)
    with open('message_catalogue_ja.inc', 'w', encoding='utf-8', newline='\n') as out:
        out.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    main()
