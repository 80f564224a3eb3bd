'use strict';
// An example session against the loopback fake broker.
const addon = require('../index.js');

console.log('exports:', Object.keys(addon).sort().join(', '));
