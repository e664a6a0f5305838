// The Upgrade tool's own words in the page, in English and Japanese; the wizard's pages take
// theirs from the program's message catalogue through the core.

export const TEXTS = {
  en: {
    title: 'Firmware upgrade',
    pickFolder: 'Choose the images folder',
    dropFolder: 'or drop the images folder here',
    folderProblem: 'The wizard cannot start with this folder:',
    findings: 'What the check finds in the folder',
    noFindings: 'The folder checks clean.',
    yes: 'YES',
    no: 'NO',
    ok: 'OK',
    cancel: 'CANCEL',
    close: 'The wizard has ended.',
    midiNone: 'This browser has no Web MIDI: use Chrome, Edge or Opera on a computer, or the program itself.',
    midiSafari: 'Safari has no Web MIDI: open this page in Chrome, Edge or Opera, or use the program itself.',
    midiFirefox: 'Firefox gives Web MIDI only with a site-permission add-on that it offers when asked; allow it, or use Chrome.',
    midiRefused:
      'The browser was not allowed to use MIDI devices with System Exclusive messages. Allow "MIDI devices" for this site in the browser\'s site settings, then choose the folder again.',
    midiFailed: 'The browser could not open its MIDI service: ',
    noOutputs: 'No MIDI output is connected. Connect the MIDI interface and choose the folder again.',
    oversized: (list) =>
      `Messages larger than the 4096 bytes an output buffer holds: ${list}. Chromium on Linux writes each message at once, and what does not fit may be lost without notice.`,
    sendAnyway: 'Send them anyway',
    timeLeft: 'Time left',
    handedOver:
      'Every message was handed over to the browser on schedule. The browser cannot confirm that the instrument received them: the instrument\'s display tells.',
    messagesGone: (sent, total) => `${sent} of ${total} messages had gone out when it went away.`,
    badTrack: 'The first track holds an event that is malformed or runs past its end; the rest was not sent.',
    noMessages: 'The data holds no System Exclusive message to send; nothing was sent.',
    leaveQuestion: 'The upgrade data is being sent. Leaving now leaves the instrument with an incomplete upgrade.',
  },
  ja: {
    title: 'ファームウェアのバージョンアップ',
    pickFolder: 'images フォルダを選ぶ',
    dropFolder: 'または images フォルダをここにドロップ',
    folderProblem: 'このフォルダではウィザードを始められません:',
    findings: 'フォルダのチェック結果',
    noFindings: 'フォルダに問題はありません。',
    yes: 'はい',
    no: 'いいえ',
    ok: 'OK',
    cancel: 'キャンセル',
    close: 'ウィザードは終了しました。',
    midiNone: 'このブラウザには Web MIDI がありません。パソコンの Chrome、Edge、Opera か、プログラム本体をお使いください。',
    midiSafari: 'Safari には Web MIDI がありません。このページを Chrome、Edge、Opera で開くか、プログラム本体をお使いください。',
    midiFirefox: 'Firefox では、求められたときに表示されるサイト許可のアドオンを入れると Web MIDI を使えます。許可するか、Chrome をお使いください。',
    midiRefused:
      'ブラウザが System Exclusive を含む MIDI デバイスの使用を許可されませんでした。ブラウザのサイト設定でこのサイトに「MIDI デバイス」を許可してから、フォルダを選び直してください。',
    midiFailed: 'ブラウザが MIDI サービスを開けませんでした: ',
    noOutputs: 'MIDI 出力がつながっていません。MIDI インターフェースをつないでから、フォルダを選び直してください。',
    oversized: (list) =>
      `出力バッファ (4096 バイト) より大きいメッセージがあります: ${list}。Linux の Chromium は各メッセージを一度に書き込むため、入りきらない部分が知らせなく失われることがあります。`,
    sendAnyway: 'それでも送る',
    timeLeft: '残り時間',
    handedOver:
      'すべてのメッセージを予定どおりブラウザに渡しました。楽器が受け取ったかどうかはブラウザには確かめられません。楽器の表示で確かめてください。',
    messagesGone: (sent, total) => `出力がなくなったとき、${total} 個中 ${sent} 個のメッセージを送り終えていました。`,
    badTrack: '最初のトラックに壊れたイベントか、トラックの終わりを越えるイベントがあります。残りは送られていません。',
    noMessages: 'データに送る System Exclusive メッセージがありません。何も送られていません。',
    leaveQuestion: 'バージョンアップデータを送信中です。いま離れると、楽器のバージョンアップは不完全になります。',
  },
};
