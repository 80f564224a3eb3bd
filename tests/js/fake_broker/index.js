'use strict';
// The fake broker: a WebSocket server on loopback that speaks the trading
// protocol from a script. It runs in a worker thread, so it keeps answering
// while the test's JavaScript thread is blocked inside an addon call.
//
//   const broker = await FakeBroker.start({ tls: true });
//   process.env.SSL_CERT_FILE = broker.caFile;          // trust the test CA
//   await broker.setReply('AthMFAAUTHN', { TAStatus: taStatus(0), ... });
//   ... blocking addon calls against broker.url ...
//   const sent = broker.framesSync();                   // usable right after a blocking call
//   await broker.close();
//
// A reply is one of:
//   - a body object: answered as {"_requestID":<id>,"Z":0,"_code":0} followed by the body;
//   - { $body, $header }: the body with extra header keys (e.g. { 'Content-Type': 'text/html' });
//   - { $raw: text | [texts] }: these frames exactly;
//   - null or { $silent: true }: no answer;
//   - a function (request, { count, conn }) => reply, run in the worker: it travels as its
//     source text, so it may use only its arguments and the helpers of frames.js by name
//     (replyFrame, notifyFrame, taStatus, ...), not variables of the test;
// and may carry $delayMs to answer later. setReply with an array of replies answers
// the calls of that operation in turn, the last reply repeating. An operation
// without a script gets a failed status whose cause names it.
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const { testCertificates } = require('./certs.js');
const frames = require('./frames.js');

const SHARED_BYTES = 32 * 1024 * 1024;

function encodeReply(reply) {
  if (typeof reply === 'function') return { $fn: reply.toString() };
  if (Array.isArray(reply)) return reply.map(encodeReply);
  return reply;
}

class FakeBroker {
  // Options: tls (serve wss with a certificate of the test CA; default false);
  // keepFrames (how many of the latest request frames are kept for frames();
  // default all: a long benchmark keeps a few so that memory stays flat).
  static async start({ tls = false, keepFrames = Infinity } = {}) {
    const certs = tls ? testCertificates() : null;
    const shared = new SharedArrayBuffer(SHARED_BYTES);
    const worker = new Worker(path.join(__dirname, 'worker.js'), {
      workerData: { tls: certs && { certFile: certs.certFile, keyFile: certs.keyFile }, shared,
        keepFrames: Number.isFinite(keepFrames) ? keepFrames : null },
    });
    const port = await new Promise((resolve, reject) => {
      const onError = (e) => reject(e);
      worker.once('error', onError);
      worker.once('message', (m) => {
        worker.off('error', onError);
        if (m && m.ready) resolve(m.port);
        else reject(new Error('fake broker: unexpected first message'));
      });
    });
    return new FakeBroker(worker, shared, port, certs);
  }

  constructor(worker, shared, port, certs) {
    this.worker = worker;
    this.port = port;
    this.tls = Boolean(certs);
    this.caFile = certs ? certs.caFile : null;
    this.url = certs ? `wss://localhost:${port}/TASP/XCPXWS` : `ws://127.0.0.1:${port}/TASP/XCPXWS`;
    this._control = new Int32Array(shared, 0, 2);
    this._payload = new Uint8Array(shared, 8);
    this._nextId = 1;
    this._pending = new Map();
    this._closed = false;
    // The worker keeps the process alive only while a control call waits for
    // it, so a test that forgets close() still ends.
    worker.unref();
    worker.on('message', ({ id, ok, value, error }) => {
      const p = this._pending.get(id);
      if (!p) return;
      this._settle(id);
      if (ok) p.resolve(value);
      else p.reject(new Error(error));
    });
    worker.on('error', (e) => {
      for (const [id, p] of this._pending) {
        this._settle(id);
        p.reject(e);
      }
    });
  }

  _settle(id) {
    this._pending.delete(id);
    if (this._pending.size === 0) this.worker.unref();
  }

  _call(op, ...args) {
    if (this._closed) return Promise.reject(new Error('fake broker: closed'));
    const id = this._nextId++;
    return new Promise((resolve, reject) => {
      if (this._pending.size === 0) this.worker.ref();
      this._pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, op, args, sync: false });
    });
  }

  // Runs a control operation synchronously: the worker answers through shared
  // memory while this thread waits.
  _callSync(op, args = [], timeoutMs = 10000) {
    if (this._closed) throw new Error('fake broker: closed');
    Atomics.store(this._control, 0, 0);
    this.worker.postMessage({ id: 0, op, args, sync: true });
    if (Atomics.wait(this._control, 0, 0, timeoutMs) === 'timed-out') {
      throw new Error(`fake broker: no answer to ${op} within ${timeoutMs} ms`);
    }
    const length = Atomics.load(this._control, 1);
    const message = JSON.parse(Buffer.from(this._payload.buffer, 8, length).toString('utf8'));
    if (!message.ok) throw new Error(message.error);
    return message.value;
  }

  // ---- script
  setReply(oprn, reply) { return this._call('setReply', oprn, encodeReply(reply)); }
  setReplySync(oprn, reply) { return this._callSync('setReply', [oprn, encodeReply(reply)]); }
  clearReplies() { return this._call('clearReplies'); }
  // Modes (a name or a list; null returns to normal): how requests are answered
  // - 'silent' (never), 'close' (close handshake instead), 'terminate' (drop the TCP
  // connection), 'malformedHeader', 'malformedBody', 'headerOnly', 'unknownId'
  // (answer under another id), 'twice' (answer two times) - and 'ignorePings'.
  misbehave(modes) { return this._call('misbehave', modes === undefined ? null : modes); }

  // ---- pushes, to every open connection or to the one of `index`
  push(texts, index) { return this._call('push', texts, index); }
  notify(t, body, opts, index) { return this.push(frames.notifyFrame(t, body, opts), index); }
  ping(index) { return this._call('ping', index); }
  disconnect({ terminate = false, index } = {}) { return this._call('disconnect', terminate, index); }

  // ---- records: request frames { conn, raw, header, body, at } (or { raw, error }) and
  // connections { index, path, headers, servername, open, pings, pongs, closeCode }.
  frames() { return this._call('frames'); }
  framesSync() { return this._callSync('frames'); }
  clearFrames() { return this._call('clearFrames'); }
  connections() { return this._call('connections'); }
  connectionsSync() { return this._callSync('connections'); }
  waitForFrames(n, timeoutMs = 5000) { return this._call('waitForFrames', n, timeoutMs); }
  waitForConnections(n, timeoutMs = 5000) { return this._call('waitForConnections', n, timeoutMs); }
  waitForClosed(n, timeoutMs = 5000) { return this._call('waitForClosed', n, timeoutMs); }

  async close() {
    if (this._closed) return;
    await this._call('close');
    this._closed = true;
    await this.worker.terminate();
  }
}

module.exports = { FakeBroker, ...frames };
