// The transfer plan alone: what is handed to Web MIDI when, with which timestamp, how much
// is in flight, and the time left. Times are milliseconds; the wire carries 3125 bytes a second.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TransferPlan, findOversizedMessages, formatTimeLeft } from '../upgrade/transfer_plan.js';

const message = (dueMs, length) => ({ dueMs, bytes: new Uint8Array(length) });

// Each row: the messages, then calls of take(now) with the [index, timestamp] pairs each hands over.
const TAKE_CASES = [
  {
    name: 'only what is due within 1.5 s is handed over, each at its due time',
    messages: [message(0, 10), message(1000, 10), message(2000, 10), message(5000, 10)],
    takes: [
      { now: 0, handed: [[0, 0], [1, 1000]] },
      { now: 600, handed: [[2, 2000]] },
      { now: 3499, handed: [] },
      { now: 3500, handed: [[3, 5000]] },
    ],
  },
  {
    name: 'a message waits until the wire has made room for it in the 4096-byte buffer',
    // The first is on the wire until 960; the second fits once 1096 bytes have left: 609.28.
    messages: [message(0, 3000), message(0, 3000)],
    takes: [{ now: 0, handed: [[0, 0], [1, 609.28]] }],
  },
  {
    name: 'a message larger than the buffer waits for the wire to be idle',
    messages: [message(0, 1000), message(0, 5000)],
    takes: [{ now: 0, handed: [[0, 0], [1, 320]] }],
  },
  {
    name: 'a message never goes out before its schedule, even on an idle wire',
    messages: [message(0, 10), message(100, 10)],
    takes: [{ now: 0, handed: [[0, 0], [1, 100]] }],
  },
  {
    name: 'a late page hands over at once what is overdue, with the time of now',
    messages: [message(0, 10), message(5000, 10)],
    takes: [{ now: 3000, handed: [[0, 3000]] }, { now: 3600, handed: [[1, 5000]] }],
  },
];

for (const row of TAKE_CASES) {
  test(`take: ${row.name}`, () => {
    const plan = new TransferPlan(row.messages, 0);
    for (const { now, handed } of row.takes) {
      const batch = plan.take(now).map((m) => [m.index, Math.round(m.timestamp * 100) / 100]);
      assert.deepEqual(batch, handed, `at ${now} ms`);
    }
  });
}

test('the schedule counts from the start time', () => {
  const plan = new TransferPlan([message(0, 10), message(250, 10)], 10000);
  assert.deepEqual(plan.take(10000).map((m) => m.timestamp), [10000, 10250]);
});

test('progress, bytes in flight and time left follow the wire and the end wait', () => {
  // 3125 bytes take the wire 1000 ms; then the end wait of 2000 ms.
  const plan = new TransferPlan([message(0, 3125)], 0, 2000);
  assert.equal(plan.timeLeft(0), 3000);
  plan.take(0);
  assert.equal(plan.done(), true);
  assert.equal(plan.bytesDue(0), 3125);
  assert.equal(plan.bytesInFlight(500), 1563);
  assert.equal(plan.timeLeft(1000), 2000);
  assert.equal(plan.timeLeft(3000), 0);
  assert.equal(plan.timeLeft(4000), 0);
});

test('messages due later count toward the time left before they are handed over', () => {
  const plan = new TransferPlan([message(0, 10), message(20000, 3125)], 0, 0);
  plan.take(0);
  assert.equal(plan.messagesDue(0), 1);
  assert.equal(plan.timeLeft(0), 21000);
});

test('messages larger than the output buffer are named', () => {
  assert.deepEqual(findOversizedMessages([message(0, 4096), message(0, 4097), message(0, 10)]), [{ index: 1, length: 4097 }]);
});

const TIME_LEFT_TEXTS = [
  [65000, '1:05'],
  [1, '0:01'],
  [0, '0:00'],
  [600000, '10:00'],
];
for (const [ms, text] of TIME_LEFT_TEXTS) {
  test(`time left ${ms} ms reads ${text}`, () => assert.equal(formatTimeLeft(ms), text));
}
