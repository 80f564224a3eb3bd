'use strict';
// The fake broker in a process of its own, for the benchmark: the memory
// figures then hold the addon's process alone. Control operations of the
// fake broker arrive over the IPC channel as { id, op, args } and are
// answered with { id, ok, value } or { id, ok: false, error }; "start" takes
// the options of FakeBroker.start and answers with the broker's URL.
const path = require('node:path');

const { FakeBroker } = require(path.join(__dirname, '..', 'tests', 'js', 'fake_broker', 'index.js'));

let broker = null;

process.on('message', async ({ id, op, args }) => {
  try {
    let value;
    if (op === 'start') {
      broker = await FakeBroker.start(...args);
      value = broker.url;
    } else {
      value = await broker[op](...args);
    }
    process.send({ id, ok: true, value: value === undefined ? null : value });
    if (op === 'close') process.disconnect();
  } catch (e) {
    process.send({ id, ok: false, error: e.message });
  }
});
