'use strict';
const test = require('node:test');
const assert = require('node:assert');

test('the addon loads', () => {
  const addon = require('../../index.js');
  assert.strictEqual(typeof addon, 'object');
});
