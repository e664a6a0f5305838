// What to hand to Web MIDI when, during a transfer of the upgrade data: each message whole,
// with the timestamp it is due at, handed over a short while ahead so that a hidden tab or a
// busy page does not hold the transfer up. No DOM here, so it can be tested alone.
//
// The browser keeps a message until its timestamp and then writes it to the interface; on
// Linux, Chromium writes into the kernel's output buffer of the port, which holds 4096 bytes
// and drops silently what does not fit, while the MIDI wire empties it at 3125 bytes a second.
// So a message never goes out earlier than its schedule, and never before the buffer has
// room for it on the wire's reckoning.

export const WIRE_BYTES_PER_SECOND = 3125;
export const OUTPUT_BUFFER_BYTES = 4096;
// How far ahead of its timestamp a message is handed to the browser.
export const LOOKAHEAD_MS = 1500;

// Milliseconds the wire takes for nBytes.
export function wireMs(nBytes) {
  return (nBytes * 1000) / WIRE_BYTES_PER_SECOND;
}

// The messages (index and length) that are larger than the output buffer: their tail may be
// lost where the browser writes a message at once (Chromium on Linux).
export function findOversizedMessages(messages) {
  const oversized = [];
  messages.forEach((message, index) => {
    if (message.bytes.length > OUTPUT_BUFFER_BYTES) oversized.push({ index, length: message.bytes.length });
  });
  return oversized;
}

// The earliest time a message may be written out at when the wire is busy until wireFree:
// its due time, and for the buffer the time by which the wire has made room for it (a
// message larger than the buffer waits for the wire to be idle); never before now.
function writeTime(startTime, message, wireFree, now) {
  const room = wireMs(OUTPUT_BUFFER_BYTES - Math.min(message.bytes.length, OUTPUT_BUFFER_BYTES));
  return Math.max(startTime + message.dueMs, wireFree - room, now);
}

// The plan of one transfer. messages: [{dueMs, bytes}] in schedule order; startTime: the
// time (the clock of send()'s timestamps) the schedule counts from.
export class TransferPlan {
  constructor(messages, startTime, endWaitMs = 0) {
    this.messages = messages;
    this.startTime = startTime;
    this.endWaitMs = endWaitMs;
    this.next = 0; // the first message not handed over yet
    this.wireFreeAt = startTime; // when the wire has sent everything handed over so far
    this.totalBytes = messages.reduce((sum, m) => sum + m.bytes.length, 0);
    this.handedOver = []; // [{index, timestamp, length}] in order
  }

  // The messages to hand over at now: [{index, bytes, timestamp}], each with the timestamp it
  // is to be written at, none more than LOOKAHEAD_MS ahead.
  take(now) {
    const batch = [];
    while (this.next < this.messages.length) {
      const timestamp = writeTime(this.startTime, this.messages[this.next], this.wireFreeAt, now);
      if (timestamp > now + LOOKAHEAD_MS) break;
      const { bytes } = this.messages[this.next];
      this.wireFreeAt = Math.max(this.wireFreeAt, timestamp) + wireMs(bytes.length);
      this.handedOver.push({ index: this.next, timestamp, length: bytes.length });
      batch.push({ index: this.next, bytes, timestamp });
      this.next += 1;
    }
    return batch;
  }

  // All handed over.
  done() {
    return this.next >= this.messages.length;
  }

  // Bytes whose timestamp has passed at now: the browser has written them out.
  bytesDue(now) {
    let sum = 0;
    for (const h of this.handedOver) {
      if (h.timestamp > now) break;
      sum += h.length;
    }
    return sum;
  }

  // Messages whose timestamp has passed at now.
  messagesDue(now) {
    let n = 0;
    while (n < this.handedOver.length && this.handedOver[n].timestamp <= now) n += 1;
    return n;
  }

  // Bytes handed over and not yet through the wire at now.
  bytesInFlight(now) {
    return Math.max(0, Math.round(((this.wireFreeAt - now) * WIRE_BYTES_PER_SECOND) / 1000));
  }

  // When the last byte has left the wire and the end wait is over, as far as the plan can
  // tell at now: the messages not handed over yet are reckoned at their due times.
  endTime(now) {
    let wireFree = this.wireFreeAt;
    for (let i = this.next; i < this.messages.length; i += 1) {
      const t = writeTime(this.startTime, this.messages[i], wireFree, now);
      wireFree = Math.max(wireFree, t) + wireMs(this.messages[i].bytes.length);
    }
    return wireFree + this.endWaitMs;
  }

  // Milliseconds left at now, the end wait included.
  timeLeft(now) {
    return Math.max(0, this.endTime(now) - now);
  }
}

// "1:05" for 65 seconds, rounded up so that 0:00 shows only at the end.
export function formatTimeLeft(ms) {
  const seconds = Math.ceil(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
