'use strict';
// The fake broker's answers to a password login, and notification bodies.
//
//   await broker.setReply('AthMFAAUTHN', loginScript({ ptid: 'A123456789' }));
//
// The first "AthMFAAUTHN" request gets the personal record, the second (the
// signed one, auca 100) the record and the accounts. `pushes` are frames sent
// just before the second reply, while the caller is still blocked in login.

const PERSONAL_ID = 'A123456789';

// Backend account rows: one stock and one futures/options account.
const ACCOUNT_ROWS = [
  { comp: 6460, ptid: '1234567', domn: 1, mode: 0, chst_25: 0, name: '王小明' },
  { comp: 9, ptid: '7654321', domn: 2, mode: 0, chst_25: 0, name: '期貨' },
];
// The same accounts as JavaScript receives them.
const ACCOUNTS = [
  { name: '王小明', branchNo: '6460', account: '1234567', accountType: 'stock' },
  { name: '期貨', branchNo: '9', account: '7654321', accountType: 'futopt' },
];

// A reply function for setReply; it travels to the broker's worker as its
// source text, so the data is written into it. It serves the API-key login
// too (its first request carries auca 300). `rows`: the API key's
// authorisation rows (XPSAZBIZS) of the second reply.
function loginScript({ ptid = PERSONAL_ID, accounts = ACCOUNT_ROWS, pushes = [], rows } = {}) {
  const first = { XPSAUTHN: { ptid } };
  const second = { XPSAUTHN: { ptid, aupt: null }, XPPPARTYS: { XPPPARTYS: accounts } };
  if (rows !== undefined) second.XPSAZBIZS = { XPSAZBIZS: rows };
  // eslint-disable-next-line no-new-func
  return new Function('request', `
    const first = ${JSON.stringify(first)};
    const second = ${JSON.stringify(second)};
    const pushes = ${JSON.stringify(pushes)};
    if (request.body.auca !== 100) return first;
    if (pushes.length === 0) return second;
    return { $raw: [...pushes, replyFrame(request.header._requestID, second)] };`);
}

// The DMA logins keep the accounts registered for the address at the end of
// the session record's lmor (after its last "//").
const DMA_ADDRESS = '10.1.2.3';
// A usable stock account for the address (chmm_21), a usable futures/options
// account for it (chmm_30) and one for another address.
const DMA_ACCOUNT_ROWS = [
  { comp: 6460, ptid: '1111111', domn: 1, mode: 0, chmm_21: DMA_ADDRESS, chst_25: 0, name: '甲' },
  { comp: 6460, ptid: '2222222', domn: 2, mode: 0, chmm_21: '9.9.9.9', chmm_30: DMA_ADDRESS, chst_25: 0, name: '乙' },
  { comp: 6460, ptid: '3333333', domn: 1, mode: 0, chmm_21: '9.9.9.9', chst_25: 0, name: '丙' },
];
const DMA_ACCOUNTS = [
  { name: '甲', branchNo: '6460', account: '1111111', accountType: 'stock' },
  { name: '乙', branchNo: '6460', account: '2222222', accountType: 'futopt' },
];

// The reply of a DMA or API-key DMA login (a body object for setReply).
function dmaReply({ ptid = PERSONAL_ID, accounts = DMA_ACCOUNT_ROWS, rows } = {}) {
  const reply = {
    XPSAUTHN: { ptid, aupt: 'aupt-dma', lmor: `tcp://203.0.113.9//${DMA_ADDRESS}` },
    XPPPARTYS: { XPPPARTYS: accounts },
  };
  if (rows !== undefined) reply.XPSAZBIZS = { XPSAZBIZS: rows };
  return reply;
}

// Notification bodies the incoming-message handler reads.
function stockOrderBody(seqNo, extra = {}) {
  return { domn: 1, _oxtp: 0, date: '20240105', txse: seqNo, comp: 6460, sett: '1234567', lino: 0, sess: 0,
    symb: '2330', ...extra };
}
function futoptOrderBody(seqNo, extra = {}) {
  return { domn: 2, _oxtp: 0, date: '20240105', txse: seqNo, comp: 9, sett: '7654321', lino: 1, ...extra };
}
function stockFilledBody(filledNo, extra = {}) {
  return { domn: 1, date: '20240105', comp: 6460, sett: '1234567', comm: 'A0001', symb: '2330', losh: 1, txtr: 0,
    fxse: filledNo, agpr: 580.5, agsh: 1000, fxpr: 581, fxtm: '093000', ...extra };
}

module.exports = { PERSONAL_ID, ACCOUNT_ROWS, ACCOUNTS, loginScript, DMA_ADDRESS, DMA_ACCOUNT_ROWS, DMA_ACCOUNTS,
  dmaReply, stockOrderBody, futoptOrderBody, stockFilledBody };
