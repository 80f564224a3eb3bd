'use strict';
// The fake broker's server, in a worker thread of its own so that it answers
// while the test's JavaScript thread is blocked inside an addon call.
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const { parentPort, workerData } = require('node:worker_threads');
const { WebSocketServer } = require('ws');

const frames = require('./frames.js');

const REQUEST_MODES = new Set(['silent', 'close', 'terminate', 'malformedHeader', 'malformedBody', 'headerOnly',
  'unknownId', 'twice']);
const OTHER_MODES = new Set(['ignorePings']);

const state = {
  replies: new Map(), // oprn -> { replies, next }
  counts: new Map(), // oprn -> requests seen
  modes: new Set(),
  frames: [], // recorded request frames
  connections: [], // { index, ws, info }
  waiters: [], // { check, resolve, reject, timer }
};

// ---------------------------------------------------------------- replies

// A reply function travels as its source text; it sees the frame helpers by name.
function revive(reply) {
  if (reply && typeof reply === 'object' && typeof reply.$fn === 'string') {
    const names = Object.keys(frames);
    // eslint-disable-next-line no-new-func
    return new Function(...names, `return (${reply.$fn});`)(...names.map((n) => frames[n]));
  }
  return reply;
}

function defaultReply(oprn) {
  return { TAStatus: frames.taStatus(1, `fake broker: no reply scripted for ${oprn}`) };
}

function nextReply(oprn) {
  const script = state.replies.get(oprn);
  if (!script) return defaultReply(oprn);
  const reply = script.replies[Math.min(script.next, script.replies.length - 1)];
  script.next++;
  return reply;
}

// The frames answering one request, from a scripted reply.
function replyTexts(reply, id) {
  if (reply === null || reply === undefined || reply.$silent) return [];
  if (reply.$raw !== undefined) return [].concat(reply.$raw);
  if (reply.$body !== undefined || reply.$header !== undefined) {
    return [frames.replyFrame(id, reply.$body === undefined ? {} : reply.$body, reply.$header)];
  }
  return [frames.replyFrame(id, reply)];
}

function send(ws, texts, delayMs) {
  const go = () => {
    for (const t of texts) if (ws.readyState === ws.OPEN) ws.send(t);
  };
  if (delayMs > 0) setTimeout(go, delayMs);
  else go();
}

function onRequest(conn, ws, data) {
  const raw = data.toString('utf8');
  const record = { conn: conn.index, raw, at: Date.now() };
  try {
    Object.assign(record, frames.parseRequest(raw));
  } catch (e) {
    record.error = e.message;
  }
  state.frames.push(record);
  if (workerData.keepFrames !== null && state.frames.length > workerData.keepFrames) {
    state.frames.splice(0, state.frames.length - workerData.keepFrames);
  }
  settleWaiters();
  if (record.error) return;

  const modes = state.modes;
  const id = record.header._requestID;
  const oprn = record.header._oprn;
  const count = (state.counts.get(oprn) || 0) + 1;
  state.counts.set(oprn, count);

  if (modes.has('silent')) return;
  if (modes.has('close')) return ws.close(1000, 'fake broker closes');
  if (modes.has('terminate')) return ws.terminate();
  const header = JSON.stringify({ _requestID: id, Z: 0, _code: 0 });
  if (modes.has('malformedHeader')) return send(ws, [`{"_requestID":"${id}","Z":0,"_code":`]);
  if (modes.has('headerOnly')) return send(ws, [header]);
  if (modes.has('malformedBody')) return send(ws, [`${header}{"TAStatus":`]);

  let reply = revive(nextReply(oprn));
  if (typeof reply === 'function') {
    reply = reply({ header: record.header, body: record.body, raw }, { count, conn: conn.index });
  }
  const replyId = modes.has('unknownId') ? `unknown-${id}` : id;
  const texts = replyTexts(reply, replyId);
  send(ws, modes.has('twice') ? [...texts, ...texts] : texts, reply && reply.$delayMs);
}

// ---------------------------------------------------------------- server

function makeServer() {
  if (!workerData.tls) return http.createServer();
  return https.createServer({
    cert: fs.readFileSync(workerData.tls.certFile),
    key: fs.readFileSync(workerData.tls.keyFile),
  });
}

const server = makeServer();
const wss = new WebSocketServer({ server, autoPong: false, perMessageDeflate: false });

wss.on('connection', (ws, req) => {
  const conn = {
    index: state.connections.length,
    ws,
    info: {
      index: state.connections.length,
      path: req.url,
      headers: req.headers,
      servername: req.socket.servername || null,
      open: true,
      pings: 0,
      pongs: 0,
      closeCode: null,
    },
  };
  state.connections.push(conn);
  ws.on('message', (data) => onRequest(conn, ws, data));
  ws.on('ping', (data) => {
    conn.info.pings++;
    if (!state.modes.has('ignorePings')) ws.pong(data);
  });
  ws.on('pong', () => {
    conn.info.pongs++;
  });
  ws.on('close', (code) => {
    conn.info.open = false;
    conn.info.closeCode = code;
    settleWaiters();
  });
  ws.on('error', () => {});
  settleWaiters();
});

// ---------------------------------------------------------------- control

function settleWaiters() {
  state.waiters = state.waiters.filter((w) => {
    if (!w.check()) return true;
    clearTimeout(w.timer);
    w.resolve();
    return false;
  });
}

function waitUntil(check, timeoutMs, what) {
  if (check()) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const w = { check, resolve };
    w.timer = setTimeout(() => {
      state.waiters = state.waiters.filter((x) => x !== w);
      reject(new Error(`fake broker: timed out after ${timeoutMs} ms waiting for ${what}`));
    }, timeoutMs);
    state.waiters.push(w);
  });
}

function openSockets(index) {
  return state.connections.filter((c) => c.info.open && (index === undefined || c.index === index)).map((c) => c.ws);
}

const ops = {
  setReply(oprn, reply) {
    state.replies.set(oprn, { replies: Array.isArray(reply) ? reply : [reply], next: 0 });
  },
  clearReplies() {
    state.replies.clear();
  },
  misbehave(modes) {
    const list = modes === null || modes === undefined ? [] : [].concat(modes);
    for (const m of list) {
      if (!REQUEST_MODES.has(m) && !OTHER_MODES.has(m)) throw new Error(`fake broker: unknown mode ${m}`);
    }
    state.modes = new Set(list);
  },
  push(texts, index) {
    const sockets = openSockets(index);
    for (const ws of sockets) {
      // The frames of one push leave together, as a burst would.
      ws._socket.cork();
      for (const t of [].concat(texts)) ws.send(t);
      ws._socket.uncork();
    }
    return sockets.length;
  },
  ping(index) {
    const sockets = openSockets(index);
    for (const ws of sockets) ws.ping();
    return sockets.length;
  },
  disconnect(terminate, index) {
    const sockets = openSockets(index);
    for (const ws of sockets) {
      if (terminate) ws.terminate();
      else ws.close(1000, 'fake broker disconnects');
    }
    return sockets.length;
  },
  frames() {
    return state.frames;
  },
  clearFrames() {
    state.frames = [];
  },
  connections() {
    return state.connections.map((c) => c.info);
  },
  waitForFrames(n, timeoutMs) {
    return waitUntil(() => state.frames.length >= n, timeoutMs, `${n} request frames`);
  },
  waitForConnections(n, timeoutMs) {
    return waitUntil(() => state.connections.length >= n, timeoutMs, `${n} connections`);
  },
  waitForClosed(n, timeoutMs) {
    return waitUntil(() => state.connections.filter((c) => !c.info.open).length >= n, timeoutMs,
      `${n} closed connections`);
  },
  close() {
    for (const c of state.connections) if (c.info.open) c.ws.terminate();
    return new Promise((resolve) => wss.close(() => server.close(() => resolve())));
  },
};

// A synchronous call answers through the shared buffer: [state, length] then the JSON bytes.
const control = new Int32Array(workerData.shared, 0, 2);
const payload = new Uint8Array(workerData.shared, 8);

function answerSync(message) {
  let text = JSON.stringify(message);
  let { read, written } = new TextEncoder().encodeInto(text, payload);
  if (read < text.length) {
    text = JSON.stringify({ ok: false, error: `fake broker: answer of ${text.length} characters is too large` });
    ({ written } = new TextEncoder().encodeInto(text, payload));
  }
  Atomics.store(control, 1, written);
  Atomics.store(control, 0, 1);
  Atomics.notify(control, 0);
}

parentPort.on('message', async ({ id, op, args, sync }) => {
  let message;
  try {
    if (!Object.prototype.hasOwnProperty.call(ops, op)) throw new Error(`fake broker: unknown operation ${op}`);
    const value = await ops[op](...args);
    message = { id, ok: true, value: value === undefined ? null : value };
  } catch (e) {
    message = { id, ok: false, error: e.message };
  }
  if (sync) answerSync(message);
  else parentPort.postMessage(message);
});

server.listen(0, '127.0.0.1', () => {
  parentPort.postMessage({ ready: true, port: server.address().port });
});
