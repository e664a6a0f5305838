// Runs one transfer on a Web MIDI output: hands the plan's messages to send() with their
// timestamps, wakes from a worker's ticks (a hidden tab slows the page's own timers), shows
// the progress and the time left, asks before the page is closed or reloaded, and stops at
// once when the output goes away.

import { TransferPlan } from './transfer_plan.js';
import { watchDisconnect } from './midi_output.js';

const TICK_MS = 100;
// Time to hand the first messages over before the first is due.
const START_LEAD_MS = 200;

// Ticks from a worker, whose timers keep going in a hidden tab; the page's own timer where no
// worker can be made.
function startTicker(onTick) {
  try {
    const source = `setInterval(() => postMessage(0), ${TICK_MS});`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    const worker = new Worker(url);
    worker.onmessage = onTick;
    return () => {
      worker.terminate();
      URL.revokeObjectURL(url);
    };
  } catch {
    const id = setInterval(onTick, TICK_MS);
    return () => clearInterval(id);
  }
}

// schedule: the core's {messages, endWaitSeconds}; onProgress({fraction, timeLeftMs}).
// Resolves to {outcome: 'handed-over'} or {outcome: 'disconnected', port, messagesSent}.
export function runTransfer({ access, output, schedule, onProgress, leaveQuestion, clock = performance }) {
  return new Promise((resolve) => {
    // An output unplugged before this transfer (since the last one, say) takes nothing.
    if (output.state === 'disconnected') {
      resolve({ outcome: 'disconnected', port: output, messagesSent: 0 });
      return;
    }
    const plan = new TransferPlan(schedule.messages, clock.now() + START_LEAD_MS, schedule.endWaitSeconds * 1000);
    const total = Math.max(plan.totalBytes, 1);
    const askBeforeLeaving = (event) => {
      event.preventDefault();
      event.returnValue = leaveQuestion;
      return leaveQuestion;
    };
    let stopTicker = () => {};
    let unwatch = () => {};
    const finish = (result) => {
      stopTicker();
      unwatch();
      window.removeEventListener('beforeunload', askBeforeLeaving);
      resolve(result);
    };
    const tick = () => {
      const now = clock.now();
      for (const message of plan.take(now)) output.send(message.bytes, message.timestamp);
      onProgress({ fraction: plan.bytesDue(now) / total, timeLeftMs: plan.timeLeft(now) });
      if (plan.done() && plan.timeLeft(now) <= 0) finish({ outcome: 'handed-over' });
    };
    unwatch = watchDisconnect(access, output, (port) => {
      // What the browser still holds would go nowhere; drop it where the browser can.
      if (typeof output.clear === 'function') output.clear();
      finish({ outcome: 'disconnected', port, messagesSent: plan.messagesDue(clock.now()) });
    });
    window.addEventListener('beforeunload', askBeforeLeaving);
    stopTicker = startTicker(tick);
    tick();
  });
}
