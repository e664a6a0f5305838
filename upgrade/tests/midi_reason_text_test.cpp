// The MIDI outputs' reasons as the message catalogue words them: every kind in English (the
// command line's words, and the wizard's under an English system) and in Japanese (the
// wizard's boxes under a Japanese system), with the port's name and the system's words as
// the output gave them, in UTF-8.
#include "midi_reason_text.h"
#include "model/message_catalogue.h"

#include <gtest/gtest.h>

namespace {

using K = MidiReasonKind;

struct ReasonCase {
  MidiReason reason;
  const char* pszEnglish;
  const char* pszJapanese;
};

void PrintTo(const ReasonCase& c, std::ostream* pOut) { *pOut << "kind " << static_cast<int>(c.reason.kind); }

class MidiReasonText : public testing::TestWithParam<ReasonCase> {};

TEST_P(MidiReasonText, IsWordedInBothLanguages) {
  EXPECT_EQ(DescribeMidiReason(GetParam().reason, LANGUAGE_ENGLISH), GetParam().pszEnglish);
  EXPECT_EQ(DescribeMidiReason(GetParam().reason, LANGUAGE_JAPANESE), GetParam().pszJapanese);
}

const std::string USB = "UM-2 MIDI 1 (24:0)";
const std::string WAVETABLE = "Microsoft GS ウェーブテーブル シンセ";

INSTANTIATE_TEST_SUITE_P(
    Kinds, MidiReasonText,
    testing::Values(
        ReasonCase{{}, "", ""},
        ReasonCase{{K::ALSA_SEQUENCER_UNAVAILABLE, {}, "No such file or directory"},
                   "the ALSA sequencer cannot be opened: No such file or directory",
                   "ALSAシーケンサーを開けません：No such file or directory"},
        ReasonCase{{K::ALSA_CLIENT_REFUSED}, "the ALSA sequencer refused to set up our client",
                   "ALSAシーケンサーがこのプログラムのクライアントの準備を拒否しました"},
        ReasonCase{{K::ALSA_PORT_GONE, USB}, "the MIDI port UM-2 MIDI 1 (24:0) is not there any more",
                   "MIDIポート UM-2 MIDI 1 (24:0) はもうありません"},
        ReasonCase{{K::CONNECT_FAILED, "capture:in"}, "cannot connect to capture:in", "capture:in に接続できません"},
        ReasonCase{{K::ALSA_NOTICES_LOST, USB},
                   "the ALSA sequencer's notices about UM-2 MIDI 1 (24:0) overflowed, so a removal may have gone "
                   "unnoticed",
                   "UM-2 MIDI 1 (24:0) についてのALSAシーケンサーの通知があふれたため、取り外しを見落とした可能性があります"},
        ReasonCase{{K::ALSA_EVENT_REFUSED, USB, "No such device"},
                   "the ALSA sequencer refused an event for UM-2 MIDI 1 (24:0): No such device",
                   "ALSAシーケンサーが UM-2 MIDI 1 (24:0) へのイベントを拒否しました：No such device"},
        ReasonCase{{K::CONNECTION_REMOVED, "capture:in"}, "the connection to capture:in was removed",
                   "capture:in への接続が外されました"},
        ReasonCase{{K::INTERFACE_REMOVED, USB}, "the MIDI interface UM-2 MIDI 1 (24:0) was unplugged or removed",
                   "MIDIインターフェース UM-2 MIDI 1 (24:0) が抜かれたか、取り外されました"},
        ReasonCase{{K::JACK_NO_SERVER}, "no JACK server answers", "JACKサーバーが応答しません"},
        ReasonCase{{K::JACK_PORT_GONE, "capture:in"}, "the port capture:in is not there any more",
                   "ポート capture:in はもうありません"},
        ReasonCase{{K::JACK_CLIENT_REFUSED}, "the JACK server refused to set up our client",
                   "JACKサーバーがこのプログラムのクライアントの準備を拒否しました"},
        ReasonCase{{K::JACK_ACTIVATE_REFUSED}, "the JACK server refused to run our client",
                   "JACKサーバーがこのプログラムのクライアントの実行を拒否しました"},
        ReasonCase{{K::JACK_SERVER_STOPPED}, "the JACK server stopped", "JACKサーバーが停止しました"},
        ReasonCase{{K::PIPEWIRE_STOPPED}, "PipeWire stopped", "PipeWireが停止しました"},
        ReasonCase{{K::JACK_CLIENT_DROPPED}, "the JACK server closed our client (it found it too slow)",
                   "JACKサーバーがこのプログラムのクライアントを閉じました（処理が遅すぎると判断されました）"},
        ReasonCase{{K::PIPEWIRE_CLIENT_DROPPED}, "PipeWire closed our client (it found it too slow)",
                   "PipeWireがこのプログラムのクライアントを閉じました（処理が遅すぎると判断されました）"},
        ReasonCase{{K::JACK_PORT_REMOVED, "capture:in"}, "the port capture:in was removed",
                   "ポート capture:in が削除されました"},
        ReasonCase{{K::JACK_CYCLE_LOST},
                   "JACK lost a processing cycle, so some bytes may not have arrived: start the server synchronous "
                   "(-S) or with real-time priority, and send again",
                   "JACKが処理サイクルを落としたため、一部のデータが届いていない可能性があります。サーバーを同期モード（-S）"
                   "かリアルタイム優先度で起動して、もう一度送ってください"},
        ReasonCase{{K::JACK_STALLED},
                   "the JACK server stalled (no processing cycle for half a second), so some bytes may not have "
                   "arrived",
                   "JACKサーバーが止まったため（0.5秒間処理サイクルがありませんでした）、一部のデータが届いていない可能性が"
                   "あります"},
        ReasonCase{{K::PIPEWIRE_STALLED},
                   "PipeWire stalled (no processing cycle for half a second), so some bytes may not have arrived: "
                   "send again, with a larger quantum or through the ALSA output",
                   "PipeWireが止まったため（0.5秒間処理サイクルがありませんでした）、一部のデータが届いていない可能性が"
                   "あります。quantumを大きくするか、ALSAのMIDI出力を選んで、もう一度送ってください"},
        ReasonCase{{K::PIPEWIRE_UNCONFIRMED},
                   "PipeWire took the data over but cannot confirm that the receiving program got every byte (it "
                   "tells no sender when a receiver misses its cycles)",
                   "PipeWireはデータを受け取りましたが、受信側のプログラムにすべて届いたかどうかは確認できません（受信側が"
                   "サイクルを落としても送信側には知らされません）"},
        // WinMM's names and words are the system's, Japanese on a Japanese system.
        ReasonCase{{K::WINMM_OPEN_FAILED, WAVETABLE, "指定したデバイスは使用中です。"},
                   "cannot open Microsoft GS ウェーブテーブル シンセ: 指定したデバイスは使用中です。",
                   "Microsoft GS ウェーブテーブル シンセ を開けません：指定したデバイスは使用中です。"},
        ReasonCase{{K::WINMM_UNFINISHED_AT_CLOSE, "UM-2"}, "UM-2 did not finish sending before it was closed",
                   "UM-2 は閉じる前に送信を終えませんでした"},
        ReasonCase{{K::WINMM_CLOSE_FAILED, "UM-2", "The device is not ready."},
                   "UM-2 failed when closed: The device is not ready.",
                   "UM-2 を閉じるときにエラーが起きました：The device is not ready."},
        ReasonCase{{K::WINMM_NO_ANSWER, "UM-2", "The device ID is out of range."},
                   "UM-2 no longer answers: The device ID is out of range.",
                   "UM-2 が応答しなくなりました：The device ID is out of range."},
        ReasonCase{{K::WINMM_BLOCK_NOT_TAKEN, "UM-2", "WinMM error 7"}, "UM-2 cannot take a block: WinMM error 7",
                   "UM-2 がデータを受け取れません：WinMM error 7"},
        ReasonCase{{K::WINMM_BLOCK_REFUSED, "UM-2", "WinMM error 65"}, "UM-2 refused a block: WinMM error 65",
                   "UM-2 がデータを拒否しました：WinMM error 65"},
        ReasonCase{{K::WINMM_BLOCK_UNFINISHED, "UM-2"},
                   "UM-2 did not finish sending a block in time; the interface may have been unplugged",
                   "UM-2 が時間内にデータを送り終えませんでした。インターフェースが抜かれた可能性があります"},
        ReasonCase{{K::WINMM_NO_STATUS_BYTE, "UM-2"}, "UM-2: a MIDI message must start with a status byte",
                   "UM-2：MIDIメッセージはステータスバイトで始まる必要があります"},
        ReasonCase{{K::WINMM_MESSAGE_CUT_SHORT, "UM-2"}, "UM-2: a MIDI message is cut short",
                   "UM-2：MIDIメッセージが途中で切れています"},
        ReasonCase{{K::WINMM_MESSAGE_REFUSED, "UM-2", "WinMM error 67"}, "UM-2 refused a message: WinMM error 67",
                   "UM-2 がMIDIメッセージを拒否しました：WinMM error 67"},
        ReasonCase{{K::WINE_UNCONFIRMED},
                   "Wine's MIDI driver took the data over but cannot confirm that the interface received every byte "
                   "(it does not notice an interface unplugged during the transfer)",
                   "WineのMIDIドライバーはデータを受け取りましたが、インターフェースにすべて届いたかどうかは確認できません"
                   "（送信中にインターフェースが抜かれても気付きません）"}));

}  // namespace
