'use strict';
// Frames of the trading protocol: one text frame holds JSON values back to back
// (a header object immediately followed by a body object).

// The end (exclusive) of the JSON value that starts at `start`, found by
// scanning brackets and strings; the value itself is checked by JSON.parse.
function valueEnd(text, start) {
  const first = text[start];
  if (first !== '{' && first !== '[') {
    // A scalar runs to the next structural character or white space.
    if (first === '"') {
      for (let i = start + 1; i < text.length; i++) {
        if (text[i] === '\\') i++;
        else if (text[i] === '"') return i + 1;
      }
      return -1;
    }
    let i = start;
    while (i < text.length && !/[\s{}[\],"]/.test(text[i])) i++;
    return i;
  }
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === '\\') i++;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === '{' || c === '[') {
      depth++;
    } else if (c === '}' || c === ']') {
      if (--depth === 0) return i + 1;
    }
  }
  return -1;
}

function skipSpace(text, i) {
  while (i < text.length && /\s/.test(text[i])) i++;
  return i;
}

// Splits `text` into its JSON values, in order. Throws on text that is not a
// sequence of JSON values. `gaps` tells whether any white space separated or
// surrounded them (a request frame has none).
function splitValues(text) {
  const values = [];
  let gaps = false;
  let i = 0;
  for (;;) {
    const j = skipSpace(text, i);
    if (j !== i) gaps = true;
    if (j >= text.length) break;
    const end = valueEnd(text, j);
    if (end < 0) throw new SyntaxError(`unterminated JSON value at offset ${j}`);
    values.push(JSON.parse(text.slice(j, end)));
    i = end;
  }
  return { values, gaps };
}

// A request frame: { header, body }. Throws unless the text is exactly two
// JSON objects back to back.
function parseRequest(text) {
  const { values, gaps } = splitValues(text);
  if (values.length !== 2) throw new SyntaxError(`expected a header and a body, found ${values.length} JSON values`);
  if (gaps) throw new SyntaxError('white space around the header or the body');
  const [header, body] = values;
  for (const [name, v] of [['header', header], ['body', body]]) {
    if (v === null || typeof v !== 'object' || Array.isArray(v)) throw new SyntaxError(`the ${name} is not an object`);
  }
  return { header, body };
}

// The reply to the request with id `requestId`: the reply header, then the body.
function replyFrame(requestId, body, extraHeader = {}) {
  const header = { _requestID: requestId, Z: 0, _code: 0, ...extraHeader };
  return JSON.stringify(header) + JSON.stringify(body);
}

// A pushed notification: { _c, _t, U } followed by the body.
function notifyFrame(t, body, { c = 'TXORD', u = 'fake-broker' } = {}) {
  return JSON.stringify({ _c: c, _t: t, U: u }) + JSON.stringify(body);
}

// A request frame as the addon writes it: keys of both objects in byte order.
function requestFrame(header, body) {
  const sorted = (o) => Object.fromEntries(Object.keys(o).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)))
    .map((k) => [k, o[k]]));
  return JSON.stringify(sorted(header)) + JSON.stringify(sorted(body));
}

// A status node of a reply: code 0 is success.
function taStatus(code = 0, cause, erro) {
  const s = { date: '20240102', time: '093000000', code, count: 0 };
  if (cause !== undefined) s.cause = cause;
  if (erro !== undefined) s.erro = erro;
  return s;
}

module.exports = { splitValues, parseRequest, replyFrame, notifyFrame, requestFrame, taStatus };
