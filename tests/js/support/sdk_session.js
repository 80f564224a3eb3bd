'use strict';
// Helpers shared by the tests that drive a CoreSdk against the fake broker.
const assert = require('node:assert');

// Waits (without blocking the event loop) until `check()` holds; fails after `timeoutMs`.
async function waitFor(what, check, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// `fn` throws an Error with this code and message (a text, or a RegExp it matches).
function assertBoundaryError(fn, code, message) {
  assert.throws(fn, (e) => {
    assert.ok(e instanceof Error);
    assert.strictEqual(e.code, code);
    if (message instanceof RegExp) assert.match(e.message, message);
    else assert.strictEqual(e.message, message);
    return true;
  });
}

// Sets every callback of `sdk`; the calls each receives, as arrays of arguments.
function recordCallbacks(sdk) {
  const calls = { order: [], orderChanged: [], filled: [], futoptOrder: [], futoptOrderChanged: [], futoptFilled: [],
    event: [] };
  sdk.innerSetOnOrder((...a) => calls.order.push(a));
  sdk.innerSetOnOrderChanged((...a) => calls.orderChanged.push(a));
  sdk.setOnFilled((...a) => calls.filled.push(a));
  sdk.innerSetOnFutoptOrder((...a) => calls.futoptOrder.push(a));
  sdk.innerSetOnFutoptOrderChanged((...a) => calls.futoptOrderChanged.push(a));
  sdk.setOnFutoptFilled((...a) => calls.futoptFilled.push(a));
  sdk.innerSetOnEvent((...a) => calls.event.push(a));
  return calls;
}

// The codes of the events recorded so far ('error' for an error argument).
const eventCodes = (calls) => calls.event.map(([err, pair]) => (err === null ? pair[0] : 'error'));

// A reply function for broker.setReply: answers the request with `body`, then
// pushes the frames `pushes` (notifyFrame texts) on the same connection.
function replyThenPush(body, pushes = []) {
  // The function travels to the broker's worker as its source text, so the
  // data is written into it.
  // eslint-disable-next-line no-new-func
  return new Function('request', `return { $raw: [replyFrame(request.header._requestID, ${JSON.stringify(body)}),
    ...${JSON.stringify(pushes)}] };`);
}

module.exports = { waitFor, assertBoundaryError, recordCallbacks, eventCodes, replyThenPush };
