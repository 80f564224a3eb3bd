'use strict';
// Loads the native addon built by CMake (build/tolva_js.node by default).
const path = require('node:path');

module.exports = require(process.env.TOLVA_ADDON || path.join(__dirname, 'build', 'tolva_js.node'));
