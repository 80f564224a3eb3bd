'use strict';
// The test probe module (build/tolva_probe.node, or TOLVA_PROBE): plain
// functions that drive the addon's conversions from JavaScript tests.
const path = require('node:path');

module.exports = require(process.env.TOLVA_PROBE || path.join(__dirname, '..', '..', '..', 'build', 'tolva_probe.node'));
